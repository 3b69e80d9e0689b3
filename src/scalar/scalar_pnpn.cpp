#include "scalar/scalar_pnpn.hpp"

#include "common/utils_error.hpp"

namespace vork {

void scalar_pnpn_t::init(mesh_t& msh, coef_t& c, gs_t& g, json_file& json,
                         json_file& /*numerics_params*/, user_t& user, chkp_t& checkpoint,
                         field_series_t& /*ulag*/, field_series_t& /*vlag*/,
                         field_series_t& /*wlag*/, time_scheme_controller_t& /*time_scheme*/,
                         field_t& density) {
  free();
  scheme_init(msh, c, g, json, "Modular (Pn/Pn)", user, density);
  chkp = &checkpoint;
}

void scalar_pnpn_t::free() { scheme_free(); }

void scalar_pnpn_t::restart(chkp_t& /*chkp*/) {}

void scalar_pnpn_t::step(time_state_t& /*time*/, time_scheme_controller_t& /*time_scheme*/,
                         time_step_controller_t& /*dt_controller*/,
                         ksp_monitor_t& /*ksp_result*/) {
  vork_error("The Pn/Pn scalar step is not available in this build");
}

}  // namespace vork
