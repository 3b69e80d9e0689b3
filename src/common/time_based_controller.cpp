#include "common/time_based_controller.hpp"

#include <cmath>
#include <limits>

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {

// Truncation toward zero, held inside the 4-byte range (a plain conversion of a value outside
// it is undefined).
int32_t truncate_to_int32(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::trunc(std::fmin(std::fmax(v, lo), hi)));
}

constexpr const char* nsamples_refusal = "nsamples must be positive";
const std::string word_refusal =
    "The control parameter must be simulationtime, nsamples tsteps, or never, but received ";

}  // namespace

void time_based_controller_t::init(double start, double end, std::string_view mode_word,
                                   double control_value) {
  start_time = start;
  end_time = end;
  mode = std::string(mode_word);
  value = control_value;
  const std::string_view word = trim_trailing(mode_word);
  if (word == "simulationtime") {
    interval = value;
    frequency = 1.0 / interval;
    step_interval = 0;
  } else if (word == "nsamples") {
    if (value <= 0.0) vork_error(nsamples_refusal);
    frequency = value / (end_time - start_time);
    interval = 1.0 / frequency;
    step_interval = 0;
  } else if (word == "tsteps") {
    step_interval = truncate_to_int32(value);
    frequency = 0.0;
    interval = 0.0;
  } else if (word == "never") {
    never_run = true;
  } else {
    vork_error(word_refusal + std::string(word));
  }
}

void time_based_controller_t::check_word(const json_file& doc, std::string_view control_key,
                                         std::string_view mode_word) {
  const std::string_view word = trim_trailing(mode_word);
  if (word == "simulationtime" || word == "nsamples" || word == "tsteps" || word == "never")
    return;
  vork_error(word_refusal + std::string(word) + ": " +
             json_bad_value_text(doc, control_key, std::string(mode_word),
                                 "\"tsteps\", \"nsamples\", \"simulationtime\" or \"never\""));
}

void time_based_controller_t::check_count(const json_file& doc, std::string_view control_key,
                                          std::string_view mode_word,
                                          std::string_view value_key, double control_value) {
  if (trim_trailing(mode_word) == "nsamples" && control_value <= 0.0) {
    vork_error(std::string(nsamples_refusal) + ": " +
               json_bad_value_text(doc, value_key, control_value,
                                   "positive with " + json_key_path(doc, control_key) +
                                       " \"nsamples\""));
  }
}

bool time_based_controller_t::check(const time_state_t& time, bool force) const {
  if (force) return true;
  if (never_run) return false;
  // The last step of a run may land a rounding short of or past the end time; it is the step
  // at the end time all the same. The time adds up a rounding per step (t is 400.00000000005
  // after 8000 steps of 0.05), so the window holds a tenth of a step, as the schedule below.
  const double slack = 0.1 * std::abs(time.dtlag[0]);
  if (time.t - start_time > end_time - start_time + slack) return false;
  // The tolerance is a tenth of the last step (the lag equals dt once a step has begun; before
  // the first step of a restart it is the checkpoint's, dt a placeholder with a variable step).
  if (step_interval == 0 &&
      time.t - time.start_time >= interval * execution_count - 0.1 * time.dtlag[0])
    return true;
  // A negative interval never makes a step due. Step 0 is due once: after a restart from the
  // checkpoint of the start, the start state is already on file (the count says so).
  if (step_interval > 0 && time.tstep % step_interval == 0 &&
      (time.tstep != 0 || execution_count == 0))
    return true;
  return false;
}

void time_based_controller_t::set_counter(const time_state_t& time) {
  // As in check: the step that reached the restart time, as its own check saw it. The step
  // about to be taken is no measure: with a variable step it is a placeholder of 1 until the
  // step controller sets it, which counted ten executions too many for an interval of 0.01.
  // Before the first step (a checkpoint of the start) there is no last step: the lag holds
  // the variable step's placeholder too, and only the start's own execution has been made.
  if (step_interval == 0 && interval > 0.0) {
    const double slack = time.tstep > 0 ? 0.1 * time.dtlag[0] : 0.0;
    execution_count = truncate_to_int32((time.t - time.start_time + slack) / interval) + 1;
  }
}

void time_based_controller_t::free() {
  mode.clear();
  mode.shrink_to_fit();
  frequency = 0.0;
  interval = 0.0;
  step_interval = 0;
  start_time = 0.0;
  end_time = 0.0;
  execution_count = 0;
  never_run = false;
}

void time_based_controller_assignment(time_based_controller_t& target,
                                      const time_based_controller_t& source) {
  target.end_time = source.end_time;
  target.frequency = source.frequency;
  target.step_interval = source.step_interval;
  target.interval = source.interval;
  target.execution_count = source.execution_count;
}

}  // namespace vork
