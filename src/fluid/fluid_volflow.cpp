/*
 * Holds a prescribed flow rate by adding a multiple of a stored base flow to the solution.
 * vol_flow drives the work: it has compute rebuild the base flow when the step settings changed,
 * measures the present rate with flow_rate and scales the correction from the difference. compute
 * solves for pressure first and velocity second, overwriting the residual arguments and the
 * weights in coef. It leaves domain_length and base_flow_rate behind for later calls, so flow_rate
 * depends on compute having set the length.
 */
#include "fluid/fluid_volflow.hpp"

#include <mpi.h>

#include <cmath>
#include <string>

#include "bc/bc_list.hpp"
#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "fluid/fluid_scratch.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "krylov/krylov.hpp"
#include "krylov/precon.hpp"
#include "math/ax.hpp"
#include "math/math.hpp"
#include "math/mathops.hpp"
#include "math/operators.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "time_schemes/time_scheme_controller.hpp"

namespace vork {

void fluid_volflow_t::init(dofmap_t& dof, json_file& params) {
  free();
  json_get_or_lookup_integer(params, "case.fluid.flow_rate_force.direction", flow_direction);
  json_get_or_lookup_double(params, "case.fluid.flow_rate_force.value", flow_value);
  json_get_logical(params, "case.fluid.flow_rate_force.use_averaged_flow", use_averaged_flow);
  json_get_or_default_logical(params, "case.fluid.flow_rate_force.log", log_flow_rate, true);
  if (flow_direction < 0 || flow_direction > 3)
    vork_error("case.fluid.flow_rate_force.direction must be 0, 1, 2 or 3");
  // Leaves before any field is created; vol_flow returns on the same value, so it never reaches
  // the lookups that use flow_direction - 1.
  if (flow_direction == 0) return;
  u_vol.init_external_dof(dof, "u_vol");
  v_vol.init_external_dof(dof, "v_vol");
  w_vol.init_external_dof(dof, "w_vol");
  p_vol.init_external_dof(dof, "p_vol");
}

void fluid_volflow_t::free() {
  u_vol.free();
  v_vol.free();
  w_vol.free();
  p_vol.free();
}

double fluid_volflow_t::flow_rate(const field_t& x, const field_t& y, const field_t& z,
                                  const coef_t& coef) const {
  const field_t& c = flow_direction == 1 ? x : flow_direction == 2 ? y : z;
  // glsc2 sums mass times component over all ranks: a uniform velocity of 1 in a volume of 8 with
  // extent 4 gives 8 / 4 = 2, the mean cross-section.
  return glsc2(coef.B.data(), c.x(), c.size()) / domain_length;
}

void fluid_volflow_t::compute(field_t& u_res, field_t& v_res, field_t& w_res, field_t& p_res,
                              gs_t& gs, coef_t& coef, double rho, const field_t& mu, double bd,
                              double dt, bc_list_t& dp_bcs, bc_list_t& du_bcs,
                              bc_list_t& dv_bcs, bc_list_t& dw_bcs, bc_list_t& vel_res_bcs,
                              const ax_t& Ax_vel, const ax_t& Ax_prs, ksp_t& ksp_prs,
                              ksp_t& ksp_vel, pc_t& pc_prs, pc_t& pc_vel, int32_t prs_max_iter,
                              int32_t vel_max_iter) {
  scratch_fields<3> t;
  const dofmap_t& dof = *coef.dof;
  const int32_t n = dof.size();
  const double lo[3] = {glmin(dof.x.data(), n), glmin(dof.y.data(), n), glmin(dof.z.data(), n)};
  const double hi[3] = {glmax(dof.x.data(), n), glmax(dof.y.data(), n), glmax(dof.z.data(), n)};
  // Set before flow_rate runs at the end, which divides by it. The bounds are global, so ranks
  // agree on the extent.
  domain_length = hi[flow_direction - 1] - lo[flow_direction - 1];

  // Weights of the pressure solve, without a mass term. h1 is also the constant that cdtp
  // differentiates below, so it has to be filled first.
  cfill(coef.h1.data(), 1.0 / rho, n);
  cfill(coef.h2.data(), 0.0, n);
  coef.ifh2 = false;

  // The weak derivative of the constant 1/rho in the forcing direction.
  const double* dr[3] = {coef.drdx.data(), coef.drdy.data(), coef.drdz.data()};
  const double* ds[3] = {coef.dsdx.data(), coef.dsdy.data(), coef.dsdz.data()};
  const double* dtt[3] = {coef.dtdx.data(), coef.dtdy.data(), coef.dtdz.data()};
  const int32_t d = flow_direction - 1;
  cdtp(p_res.x(), coef.h1.data(), dr[d], ds[d], dtt[d], coef);
  // Element contributions are summed at shared points before the conditions act and the solver
  // reads the result.
  gs.op_fld(p_res, GS_OP_ADD);
  dp_bcs.apply_scalar_array(p_res.x(), n);
  pc_prs.update();
  ksp_prs.solve(Ax_prs, p_vol, p_res.x(), n, coef, dp_bcs, gs, prs_max_iter);

  const mesh_t& msh = *coef.msh;
  // Builds the velocity right-hand side: minus the gradient of p_vol, plus the mass matrix in
  // direction d, which is the weak form of a unit force.
  opgrad(u_res.x(), v_res.x(), w_res.x(), p_vol.x(), coef);
  opchsign(u_res.x(), v_res.x(), w_res.x(), msh.gdim, n);
  // All three components are filled because the conditions act on a vector; only component d is
  // added afterwards.
  for (int i = 0; i < 3; ++i) copy(t.x(i), coef.B.data(), n);
  vel_res_bcs.apply_vector_array(t.x(0), t.x(1), t.x(2), n);
  field_t* res[3] = {&u_res, &v_res, &w_res};
  add2(res[d]->x(), t.x(d), n);

  // Replaces the pressure weights now that the pressure solve is done. With bd = 1.5, dt = 0.01
  // and rho = 1, h2 becomes 150.
  copy(coef.h1.data(), mu.x(), n);
  cfill(coef.h2.data(), bd / dt * rho, n);
  coef.ifh2 = true;
  // The sum at shared points needs cyclic points in matching orientation, so the vector is rotated
  // before the exchange and turned back after it.
  rotate_cyc_r1(u_res.x(), v_res.x(), w_res.x(), 1, coef);
  gs.op_r3(u_res.x(), v_res.x(), w_res.x(), n, GS_OP_ADD);
  rotate_cyc_r1(u_res.x(), v_res.x(), w_res.x(), 0, coef);
  vel_res_bcs.apply_vector_array(u_res.x(), v_res.x(), w_res.x(), n);
  pc_vel.update();
  ksp_vel.solve_coupled(Ax_vel, u_vol, v_vol, w_vol, u_res.x(), v_res.x(), w_res.x(), n, coef,
                        du_bcs, dv_bcs, dw_bcs, gs, vel_max_iter);

  base_flow_rate = flow_rate(u_vol, v_vol, w_vol, coef);
  // A forcing the boundaries block has no base flow to scale.
  if (base_flow_rate == 0.0 || !std::isfinite(base_flow_rate))
    vork_error("The base flow of the flow-rate forcing has no flow rate in direction " +
               std::string(1, "xyz"[d]) + "; check case.fluid.flow_rate_force.direction");
}

void fluid_volflow_t::vol_flow(field_t& u, field_t& v, field_t& w, field_t& p, field_t& u_res,
                               field_t& v_res, field_t& w_res, field_t& p_res, coef_t& coef,
                               gs_t& gs, const time_scheme_controller_t& time_coeffs,
                               double rho, const field_t& mu, double dt,
                               const time_state_t& time, bc_list_t& dp_bcs, bc_list_t& du_bcs,
                               bc_list_t& dv_bcs, bc_list_t& dw_bcs, bc_list_t& vel_res_bcs,
                               const ax_t& Ax_vel, const ax_t& Ax_prs, ksp_t& ksp_prs,
                               ksp_t& ksp_vel, pc_t& pc_prs, pc_t& pc_vel, int32_t prs_max_iter,
                               int32_t vel_max_iter) {
  if (flow_direction == 0) return;  // no forcing fields
  const int32_t n = coef.dof->size();
  const double bd = time_coeffs.bdf(0);
  // last_dt and last_bd start at 0, so the first step with a nonzero dt computes the base flow.
  double recompute = (!dabscmp(dt, last_dt) || !dabscmp(bd, last_bd)) ? 1.0 : 0.0;
  last_dt = dt;
  last_bd = bd;
  // Ranks must take the same branch because compute is collective; one flagged rank among four
  // gives a sum of 1, and all four recompute.
  MPI_Allreduce(MPI_IN_PLACE, &recompute, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  if (recompute > 0.0)
    compute(u_res, v_res, w_res, p_res, gs, coef, rho, mu, bd, dt, dp_bcs, du_bcs, dv_bcs,
            dw_bcs, vel_res_bcs, Ax_vel, Ax_prs, ksp_prs, ksp_vel, pc_prs, pc_vel, prs_max_iter,
            vel_max_iter);

  const double current = flow_rate(u, v, w, coef);
  // A mean velocity becomes a rate through the mean cross-section: value 0.5, volume 8 and length
  // 4 give 0.5 * 2 = 1.
  const double target = use_averaged_flow ? flow_value * (coef.volume / domain_length) : flow_value;
  // The rate is linear in the velocity, so one scale suffices: target 1, current 0.9 and base 0.05
  // give 2, and 2 * 0.05 adds the missing 0.1.
  const double scale = (target - current) / base_flow_rate;
  if (log_flow_rate) {
    std::string head = "Flow rate   | Dir.: ";
    for (const char* h : {"Time:", "Scale:", "Rate:", "Current:", "Base:"}) head += fmt_text(h, 18);
    vork_log.message(head);
    std::string step = std::to_string(time.tstep);
    // Pads the step number to 12 characters; a longer one is kept whole.
    step.resize(std::max<std::size_t>(step.size(), 12), ' ');
    std::string line = step + " | " + fmt_text(std::string(1, "xyz"[flow_direction - 1]), 5) + " ";
    for (const double x : {time.t, scale, target, current, base_flow_rate})
      line += fmt_exp(x, 18, 9);
    vork_log.message(line);
  }
  // Pressure takes the same scale as velocity, since p_vol belongs to the same unit forcing.
  add2s2(u.x(), u_vol.x(), scale, n);
  add2s2(v.x(), v_vol.x(), scale, n);
  add2s2(w.x(), w_vol.x(), scale, n);
  add2s2(p.x(), p_vol.x(), scale, n);
}

}  // namespace vork
