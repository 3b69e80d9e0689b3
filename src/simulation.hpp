#pragma once
// Advances a set-up case through time: init once, one step per time step, finalize once.
#include <optional>

namespace vork {

class case_t;
class time_state_t;
class time_step_controller_t;

void simulation_init(case_t& c, time_step_controller_t& dt_controller);
void simulation_step(case_t& c, time_step_controller_t& dt_controller,
                     std::optional<double> tstep_loop_start_time = std::nullopt);
void simulation_finalize(case_t& c);
/// Shifts the lags, advances the step counter and the time by dt.
void simulation_advance_time(time_state_t& time);

}  // namespace vork
