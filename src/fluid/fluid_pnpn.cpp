#include "fluid/fluid_pnpn.hpp"

#include "common/utils_error.hpp"

namespace vork {

namespace {
[[noreturn]] void not_built() { vork_error("The Pn/Pn fluid scheme is not available in this build"); }
}  // namespace

void fluid_pnpn_t::init(mesh_t&, int32_t, json_file&, user_t&, chkp_t&) { not_built(); }
void fluid_pnpn_t::restart(chkp_t&) { not_built(); }
void fluid_pnpn_t::step(time_state_t&, time_step_controller_t&) { not_built(); }
void fluid_pnpn_t::setup_bcs(user_t&, json_file&) { not_built(); }
void fluid_pnpn_t::free() { scheme_free(); }

}  // namespace vork
