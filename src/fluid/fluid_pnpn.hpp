#pragma once
// The Pn/Pn splitting scheme of the incompressible flow solver.
// (Its set-up and step come with the Pn/Pn scheme; until then the scheme can be selected and
// released, and its init stops.)
#include "fluid/fluid_scheme_incompressible.hpp"

namespace vork {

class fluid_pnpn_t : public fluid_scheme_incompressible_t {
 public:
  ~fluid_pnpn_t() override { fluid_pnpn_t::free(); }
  /// Stops: the scheme is not built yet.
  void init(mesh_t& msh, int32_t lx, json_file& params, user_t& user, chkp_t& chkp) override;
  void restart(chkp_t& chkp) override;
  void step(time_state_t& time, time_step_controller_t& dt_controller) override;
  void setup_bcs(user_t& user, json_file& params) override;
  void free() override;
};

}  // namespace vork
