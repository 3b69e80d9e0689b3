#pragma once
// The Pn/Pn splitting scheme of the incompressible flow solver: velocity and pressure on one
// Gauss-Lobatto-Legendre space, a pressure correction and a coupled velocity correction per
// step. The boundary set-up turns case.fluid.boundary_conditions into the velocity and
// pressure lists and into the masks and lists the step applies to residuals and corrections.
//
// A step: extrapolated velocity, source terms, weak boundary terms, advection and the time
// history into the right-hand side, lags, material properties; then schwarz_iterations + 1
// passes of pressure correction and coupled velocity correction, each with its report (the
// projections act in the first pass only); then the flow-rate correction. Without a pressure
// condition anywhere the pressure is defined up to a constant: its mean is removed.
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "ale/ale_manager.hpp"
#include "bc/facet_normal.hpp"
#include "bc/zero_dirichlet.hpp"
#include "common/projection.hpp"
#include "common/projection_vel.hpp"
#include "common/rhs_maker.hpp"
#include "fluid/advection.hpp"
#include "fluid/fluid_scheme_incompressible.hpp"
#include "fluid/fluid_volflow.hpp"
#include "fluid/pnpn_residual.hpp"
#include "math/ax.hpp"

namespace vork {

class fluid_pnpn_t : public fluid_scheme_incompressible_t {
 public:
  ~fluid_pnpn_t() override { fluid_pnpn_t::free(); }
  /// free, the common set-up, "p", the time scheme, operators, residuals, makers, work
  /// fields, the moving-mesh manager, boundary set-up (and the boundary codes
  /// with case.output_boundary), projections, flow-rate forcing, pressure solver, advection
  /// and the checkpoint registration. The checkpoint record's time lags must point at the
  /// case's time state. Collective.
  void init(mesh_t& msh, int32_t lx, json_file& params, user_t& user, chkp_t& chkp) override;
  /// After a checkpoint was read: fields read from another order (or mesh) are averaged at
  /// shared points, then the moving-mesh manager takes over its state (and the facet normals
  /// follow the restored mesh). Collective.
  void restart(chkp_t& chkp) override;
  /// One time step (nothing at all with freeze); with a moving mesh its advection correction,
  /// the mesh advance with the metric recomputation after the right-hand side, and the new
  /// mesh velocity last. Collective.
  void step(time_state_t& time, time_step_controller_t& dt_controller) override;
  /// The newest lags, which hold the velocity the step started from (u itself when frozen).
  std::array<const field_t*, 3> velocity_of_last_level() const override;
  /// Builds the conditions of every entry of case.fluid.boundary_conditions (velocity
  /// entries first, then pressure), checks that each labeled zone with facets is covered
  /// exactly once, and fills the lists, masks and normals below; pressure_dirichlet is the
  /// same on every rank. Needs the discretisation, mesh and p in place. Collective.
  void setup_bcs(user_t& user, json_file& params) override;
  void free() override;
  /// Logs the legend and writes "bdry.fld" (the files bdry0.f00000 and bdry0.nek5000) into
  /// `directory` ("" or ending in "/"; the working directory by default): per point the code
  /// of the condition imposed there (periodic, then pressure, then velocity codes; later ones
  /// win), 0 elsewhere. Collective. With case.output_boundary the set-up logs the legend and
  /// hands the file to vork_set_up_outputs, which holds it during a case set-up.
  virtual void write_boundary_codes(const std::string& directory = "");
  /// Not in a Stokes flow (case.fluid.advection false) nor in a frozen one.
  bool velocity_advected() const override { return advection_on && !freeze; }

  int32_t schwarz_iterations = 0;
  field_t p_res, u_res, v_res, w_res;  // right-hand sides of the corrections
  field_t dp, du, dv, dw;              // the corrections
  ale_manager_t ale;
  std::unique_ptr<ax_t> velocity_operator;
  std::unique_ptr<ax_t> pressure_operator;
  projection_t pressure_projection;
  projection_vel_t velocity_projection;
  facet_normal_t vel_dirichlet_normals;  // facets of every strong velocity condition
  facet_normal_t symmetry_normals;       // facets of every symmetry plane, traction walls too
  zero_dirichlet_t vel_res_mask, du_mask, dv_mask, dw_mask, dp_mask;
  bc_list_t vel_res_bcs, du_bcs, dv_bcs, dw_bcs, dp_bcs;  // each ends with its mask
  bool pressure_dirichlet = false;  // some rank has a point of a strong pressure condition
  std::unique_ptr<advection_t> advection;
  bool advection_on = true;  // case.fluid.advection
  bool oifs = false;
  field_t abx1, aby1, abz1;  // explicit terms of the previous step
  field_t abx2, aby2, abz2;  // and of the step before
  field_t advx, advy, advz;  // advection term of the OIFS path
  std::unique_ptr<pnpn_prs_res_t> pressure_residual;
  std::unique_ptr<pnpn_vel_res_t> velocity_residual;
  std::unique_ptr<rhs_maker_sumab_t> sumab_maker;
  std::unique_ptr<rhs_maker_ext_t> ext_maker;
  std::unique_ptr<rhs_maker_bdf_t> bdf_maker;
  std::unique_ptr<rhs_maker_oifs_t> oifs_maker;
  fluid_volflow_t volflow;  // set up only with case.fluid.flow_rate_force
  bool full_stress_formulation = false;
  /// The largest viscous number nu dt / dx^2 at the walls at which the viscous part of the
  /// pressure condition is extrapolated at third order; above it, at second order.
  static constexpr double third_order_viscous_limit = 1.0;
  double wall_spacing = 0.0;      // smallest point spacing in elements at strong velocity walls
                                  // (0: no such wall on any rank)
  int32_t viscous_order = 0;      // order of that extrapolation in the last step (0: none yet)

 private:
  // Velocity conditions that only act on the residual and corrections (normal outflow):
  // owned here, since velocity_bcs does not list them.
  std::vector<std::unique_ptr<bc_t>> correction_only_bcs_;
  std::string boundary_codes_key_;  // of the file held until the set-up passes; "" if none
  // The two halves of write_boundary_codes: the legend in the log, the file.
  void log_boundary_codes() const;
  void write_boundary_field(const std::string& directory);
  // Sorts one velocity condition into the lists and masks by its exact type.
  void sort_velocity_bc(std::unique_ptr<bc_t> bc);
  // The work fields with their names, in creation order.
  std::array<std::pair<field_t*, const char*>, 17> work_fields();
  // wall_spacing from the elements that hold a point of a strong velocity condition (with a
  // moving mesh, of the mesh at set-up). Collective.
  void measure_wall_spacing();
  // The order of the extrapolation of the viscous pressure term for this step: the scheme's,
  // at most 2 where the viscous number at the walls is above the limit. Logs a change.
  int32_t choose_viscous_order(const time_state_t& time, int32_t order);
  // One pressure correction and one velocity correction; projections when first. `ue` is the
  // extrapolated velocity whose curl-curl enters the pressure condition.
  void correction_pass(const time_state_t& time, time_step_controller_t& dt_controller,
                       int32_t pass, std::array<ksp_monitor_t, 4>& results,
                       const std::array<const field_t*, 3>& ue);
};

}  // namespace vork
