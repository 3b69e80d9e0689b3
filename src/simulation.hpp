#pragma once
// Advances a set-up case through time: init once (with the restart when the case names a
// checkpoint), one step per time step, finalize once (final outputs or the job-limit
// checkpoint).
#include <optional>

namespace vork {

class case_t;
class time_scheme_controller_t;
class time_state_t;
class time_step_controller_t;

void simulation_init(case_t& c, time_step_controller_t& dt_controller);
void simulation_step(case_t& c, time_step_controller_t& dt_controller,
                     std::optional<double> tstep_loop_start_time = std::nullopt);
void simulation_finalize(case_t& c);
/// Shifts the lags (lag 0 becomes the start of this step), sets the time-scheme coefficients
/// when a controller is given, then advances the step counter and the time by dt.
void simulation_advance_time(time_state_t& time, time_scheme_controller_t* controller = nullptr);

}  // namespace vork
