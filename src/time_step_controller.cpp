#include "time_step_controller.hpp"

namespace vork {

void time_step_controller_t::init(json_file& params) {
  json_get_or_default_logical(params, "variable_timestep", variable_timestep, false);
  json_get_or_default_double(params, "target_cfl", target_cfl, 0.4);
}

void time_step_controller_t::set_dt(time_state_t& /*time*/, double /*cfl*/) {}

}  // namespace vork
