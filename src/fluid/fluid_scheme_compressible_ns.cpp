#include "fluid/fluid_scheme_compressible_ns.hpp"

#include "common/utils_error.hpp"

namespace vork {

namespace {
[[noreturn]] void not_built() {
  vork_error("The compressible flow solver is not available in this build");
}
}  // namespace

void fluid_scheme_compressible_ns_t::init(mesh_t&, int32_t, json_file&, user_t&, chkp_t&) {
  not_built();
}
void fluid_scheme_compressible_ns_t::restart(chkp_t&) { not_built(); }
void fluid_scheme_compressible_ns_t::step(time_state_t&, time_step_controller_t&) { not_built(); }
void fluid_scheme_compressible_ns_t::setup_bcs(user_t&, json_file&) { not_built(); }
double fluid_scheme_compressible_ns_t::compute_cfl(double) { not_built(); }
void fluid_scheme_compressible_ns_t::validate() { not_built(); }
void fluid_scheme_compressible_ns_t::update_material_properties(const time_state_t&) {
  not_built();
}

}  // namespace vork
