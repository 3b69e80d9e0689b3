#pragma once
// The time-step controller of the time loop. With a fixed time step it changes nothing.
// (The CFL-driven adaptation grows here with the flow solver.)
#include "common/json_utils.hpp"
#include "common/time_state.hpp"

namespace vork {

class time_step_controller_t {
public:
  bool variable_timestep = false;
  double target_cfl = 0.0;

  /// Reads the controller's keys from the document holding the object at case.time.
  void init(json_file& params);
  /// Sets dt of the time state before a step; a fixed step keeps it.
  void set_dt(time_state_t& time, double cfl);
};

}  // namespace vork
