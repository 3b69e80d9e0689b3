#include "ale/ale_manager.hpp"

#include "common/utils_error.hpp"

namespace vork {

void ale_manager_t::init(coef_t&, json_file& params, user_t&, chkp_t&) {
  free();
  json_get_or_default_logical(params, "case.fluid.ale.enabled", active, false);
  if (active) vork_error("The moving mesh is not available in this build");
}

void ale_manager_t::free() {
  active = false;
  has_moving_boundary = false;
}

}  // namespace vork
