#pragma once
// The Pn/Pn scalar scheme ("pnpn", shown as "Modular (Pn/Pn)"). For now it holds the common
// set-up only; its time step stops with a message saying it is not built yet.
#include "scalar/scalar_scheme.hpp"

namespace vork {

class scalar_pnpn_t final : public scalar_scheme_t {
 public:
  scalar_pnpn_t() = default;
  ~scalar_pnpn_t() override { scalar_pnpn_t::free(); }

  /// free(), then the common set-up with the display name "Modular (Pn/Pn)".
  void init(mesh_t& msh, coef_t& coef, gs_t& gs, json_file& params, json_file& numerics_params,
            user_t& user, chkp_t& chkp, field_series_t& ulag, field_series_t& vlag,
            field_series_t& wlag, time_scheme_controller_t& time_scheme, field_t& rho) override;
  void free() override;
  void restart(chkp_t& chkp) override;
  /// Stops with "The Pn/Pn scalar step is not available in this build".
  void step(time_state_t& time, time_scheme_controller_t& time_scheme,
            time_step_controller_t& dt_controller, ksp_monitor_t& ksp_result) override;
};

}  // namespace vork
