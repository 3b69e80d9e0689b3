#pragma once
// Flow-rate forcing of the Pn/Pn scheme by superposition: the flow that a uniform unit forcing
// in one coordinate direction produces in one step (the base flow) is computed once, and again
// whenever the step size or the leading backward-difference coefficient changes; after every
// step the multiple of it that brings the flow rate to the prescribed value is added to u, v,
// w and p. The flow rate of a velocity is the volume integral of its forcing-direction
// component divided by the domain's extent in that direction.
//
// Case keys under case.fluid.flow_rate_force: "direction" (0 none, 1 x, 2 y, 3 z; literal or
// constant), "value" (literal or constant), "use_averaged_flow" (true: value is a mean
// velocity), "log" (default true).
#include <cstdint>

#include "common/json_utils.hpp"
#include "field/field.hpp"

namespace vork {

class ax_t;
class bc_list_t;
class coef_t;
class dofmap_t;
class gs_t;
class ksp_t;
class pc_t;
class time_scheme_controller_t;
class time_state_t;

class fluid_volflow_t {
 public:
  fluid_volflow_t() = default;
  fluid_volflow_t(const fluid_volflow_t&) = delete;
  fluid_volflow_t& operator=(const fluid_volflow_t&) = delete;
  virtual ~fluid_volflow_t() { fluid_volflow_t::free(); }

  /// free, then the keys; a direction outside 0..3 stops with "case.fluid.flow_rate_force
  /// .direction must be 0, 1, 2 or 3". Direction 0 creates no fields (no forcing).
  virtual void init(dofmap_t& dof, json_file& params);
  /// Releases the base-flow fields; the settings keep their values.
  virtual void free();
  /// The correction after a step (nothing with direction 0): recomputes the base flow when
  /// dt or bd(0) changed on some rank, then adds scale times the base flow to u, v, w, p and
  /// logs the two "Flow rate" lines when asked. The residual fields are work storage.
  /// Collective.
  virtual void vol_flow(field_t& u, field_t& v, field_t& w, field_t& p, field_t& u_res,
                        field_t& v_res, field_t& w_res, field_t& p_res, coef_t& coef, gs_t& gs,
                        const time_scheme_controller_t& time_coeffs, double rho,
                        const field_t& mu, double dt, const time_state_t& time,
                        bc_list_t& dp_bcs, bc_list_t& du_bcs, bc_list_t& dv_bcs,
                        bc_list_t& dw_bcs, bc_list_t& vel_res_bcs, const ax_t& Ax_vel,
                        const ax_t& Ax_prs, ksp_t& ksp_prs, ksp_t& ksp_vel, pc_t& pc_prs,
                        pc_t& pc_vel, int32_t prs_max_iter, int32_t vel_max_iter);
  /// The base flow (u_vol, v_vol, w_vol, p_vol) and its flow rate; leaves coef's h1 = mu,
  /// h2 = rho bd / dt, h2 on. A base flow rate of 0 or not finite stops. Collective.
  virtual void compute(field_t& u_res, field_t& v_res, field_t& w_res, field_t& p_res,
                       gs_t& gs, coef_t& coef, double rho, const field_t& mu, double bd,
                       double dt, bc_list_t& dp_bcs, bc_list_t& du_bcs, bc_list_t& dv_bcs,
                       bc_list_t& dw_bcs, bc_list_t& vel_res_bcs, const ax_t& Ax_vel,
                       const ax_t& Ax_prs, ksp_t& ksp_prs, ksp_t& ksp_vel, pc_t& pc_prs,
                       pc_t& pc_vel, int32_t prs_max_iter, int32_t vel_max_iter);

  int32_t flow_direction = 0;
  bool use_averaged_flow = false;
  bool log_flow_rate = true;
  double flow_value = 0.0;
  double last_dt = 0.0;
  double last_bd = 0.0;
  field_t u_vol, v_vol, w_vol, p_vol;
  double domain_length = 0.0;
  double base_flow_rate = 0.0;

 private:
  /// The flow rate of (x, y, z) in the forcing direction. Collective.
  double flow_rate(const field_t& x, const field_t& y, const field_t& z,
                   const coef_t& coef) const;
};

}  // namespace vork
