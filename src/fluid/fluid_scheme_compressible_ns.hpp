#pragma once
// The compressible Navier-Stokes scheme.
// (The compressible flow solver is not part of this build: the scheme can be selected and
// released, and its operations stop with a message saying so.)
#include "fluid/fluid_scheme_base.hpp"

namespace vork {

class fluid_scheme_compressible_ns_t : public fluid_scheme_base_t {
 public:
  /// Stops: the compressible flow solver is not built yet.
  void init(mesh_t& msh, int32_t lx, json_file& params, user_t& user, chkp_t& chkp) override;
  void restart(chkp_t& chkp) override;
  void step(time_state_t& time, time_step_controller_t& dt_controller) override;
  void setup_bcs(user_t& user, json_file& params) override;
  /// Nothing to release.
  void free() override {}
  double compute_cfl(double dt) override;
  void validate() override;
  void update_material_properties(const time_state_t& time) override;
};

}  // namespace vork
