#pragma once
// A time-step controller set up from a case.time object, for the controller tests.
#include "common/json_utils.hpp"
#include "support/json_utils.hpp"
#include "time_step_controller.hpp"

namespace vork::test {

inline time_step_controller_t controller_from(const char* json) {
  no_defaults_guard nd(false);
  json_file params = json_file::parse(json);
  time_step_controller_t c;
  c.init(params);
  return c;
}

}  // namespace vork::test
