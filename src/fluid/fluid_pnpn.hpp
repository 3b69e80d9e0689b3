#pragma once
// The Pn/Pn splitting scheme of the incompressible flow solver: velocity and pressure on one
// Gauss-Lobatto-Legendre space, a pressure correction and a coupled velocity correction per
// step. The boundary set-up turns case.fluid.boundary_conditions into the velocity and
// pressure lists and into the masks and lists the step applies to residuals and corrections.
// (The scheme's init, restart and step come later; until then they stop.)
#include <memory>
#include <vector>

#include "ale/ale_manager.hpp"
#include "bc/facet_normal.hpp"
#include "bc/zero_dirichlet.hpp"
#include "fluid/fluid_scheme_incompressible.hpp"

namespace vork {

class fluid_pnpn_t : public fluid_scheme_incompressible_t {
 public:
  ~fluid_pnpn_t() override { fluid_pnpn_t::free(); }
  /// Stops: the scheme is not built yet.
  void init(mesh_t& msh, int32_t lx, json_file& params, user_t& user, chkp_t& chkp) override;
  void restart(chkp_t& chkp) override;
  void step(time_state_t& time, time_step_controller_t& dt_controller) override;
  /// Builds the conditions of every entry of case.fluid.boundary_conditions (velocity
  /// entries first, then pressure), checks that each labeled zone with facets is covered
  /// exactly once, and fills the lists, masks and normals below; pressure_dirichlet is the
  /// same on every rank. Needs the discretisation, mesh and p in place. Collective.
  void setup_bcs(user_t& user, json_file& params) override;
  void free() override;
  /// Logs the legend and writes "bdry.fld" in the working directory: per point the code of
  /// the condition imposed there (periodic, then pressure, then velocity codes; later ones
  /// win), 0 elsewhere. Collective.
  virtual void write_boundary_codes();

  ale_manager_t ale;
  facet_normal_t vel_dirichlet_normals;  // facets of every strong velocity condition
  facet_normal_t symmetry_normals;       // facets of every symmetry condition
  zero_dirichlet_t vel_res_mask, du_mask, dv_mask, dw_mask, dp_mask;
  bc_list_t vel_res_bcs, du_bcs, dv_bcs, dw_bcs, dp_bcs;  // each ends with its mask
  bool pressure_dirichlet = false;  // some rank has a point of a strong pressure condition

 private:
  // Velocity conditions that only act on the residual and corrections (normal outflow):
  // owned here, since velocity_bcs does not list them.
  std::vector<std::unique_ptr<bc_t>> correction_only_bcs_;
  // Sorts one velocity condition into the lists and masks by its exact type.
  void sort_velocity_bc(std::unique_ptr<bc_t> bc);
};

}  // namespace vork
