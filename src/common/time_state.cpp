#include "common/time_state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {
// A step pointing away from the end, or no step at all towards a distinct end, would never
// reach the end time and the time loop would not terminate.
bool steps_towards_end(double start, double end, double step) {
  const bool away = (start < end && step < 0.0) || (step > 0.0 && end < start);
  const bool stalled = step == 0.0 && start != end;
  return !(away || stalled);
}
}  // namespace

std::string time_step_fault(double start, double end, double step) {
  if (!std::isfinite(step) || !std::isfinite(1.0 / step))
    return "a finite step whose inverse is finite too";
  // A step lost in the rounding of the time never gets the run to its end.
  if (start + step == start || end + step == end)
    return "a step that advances the time from start_time to end_time (" + strf("%.15g", start) +
           " to " + strf("%.15g", end) + ")";
  return "";
}

void time_state_t::init_from_json(json_file& params, bool restart) {
  double start = 0.0;
  double end = 0.0;
  double step = 1.0;  // placeholder for a variable step; the step controller sets it
  bool variable = false;
  json_get_or_lookup_or_default_double(params, "start_time", start, 0.0);
  json_get_or_lookup_double(params, "end_time", end);
  json_get_or_default_logical(params, "variable_timestep", variable, false);
  if (!variable) json_get_or_lookup_double(params, "timestep", step);
  // A run over no interval would still take one step past its end.
  if (end == start && !restart)
    json_stop_bad_value(params, "end_time", end,
                        "different from " + json_key_path(params, "start_time") + " (" +
                            strf("%.15g", start) + "): a run needs an interval to step over");
  if (!steps_towards_end(start, end, step)) {
    // The settings to change, as the case file holds them.
    const auto shown = [&](const char* key, double v) {
      return json_key_path(params, key) + " = " + strf("%.15g", v);
    };
    vork_error("Time step size must match direction of time. " + shown("start_time", start) +
               ", " + shown("end_time", end) + ", " +
               (variable ? std::string("a variable step") : shown("timestep", step)) +
               ": the step must be positive and end_time after start_time, or both reversed");
  }
  if (!variable) {
    if (const std::string rule = time_step_fault(start, end, step); !rule.empty())
      json_stop_bad_value(params, "timestep", step, rule);
    warn_fixed_step_overshoot(params, start, end, step);
  }
  init_from_components(start, end, step);
}

void time_state_t::warn_fixed_step_overshoot(const json_file& params, double start, double end,
                                             double step) {
  const double interval = end - start;
  if (interval == 0.0) return;
  // The steps the loop takes: it stops at the first one within the tolerance of the end.
  const double steps = std::max(1.0, std::ceil(interval / step - end_time_tolerance));
  const double last = start + steps * step;
  if (std::abs(last - end) <= end_time_tolerance * std::abs(step)) return;
  const std::string what = std::abs(step) > std::abs(interval) ? "exceeds" : "does not divide";
  vork_log.warning(json_key_path(params, "timestep") + " = " + strf("%.15g", step) + " " + what +
               " the run's interval " + json_key_path(params, "end_time") + " - " +
               json_key_path(params, "start_time") + " = " + strf("%.15g", interval) +
               ": the run ends after " + strf("%.0f", steps) + " steps at t = " +
               strf("%.15g", last) + ", not at end_time");
}

void time_state_t::init_from_components(double start, double end, double step) {
  if (!steps_towards_end(start, end, step))
    vork_error("Time step size must match direction of time.");
  start_time = start;
  end_time = end;
  dt = step;
  t = start;
  tstep = 0;
  tlag.fill(start);
  dtlag.fill(step);
}

void time_state_t::reset() {
  t = start_time;
  tstep = 0;
  tlag.fill(start_time);
  dtlag.fill(dt);
}

bool time_state_t::is_done() const { return tstep > 0 && covers_interval(); }

bool time_state_t::covers_interval() const {
  // Measured along the direction of time, so that a run backwards in time (end before start,
  // negative step) ends at its end time rather than after its first step. A NaN gives false.
  const double slack = end_time_tolerance * std::abs(dt);
  if (end_time < start_time) return (start_time - t) >= (start_time - end_time) - slack;
  return (t - start_time) >= (end_time - start_time) - slack;
}

int32_t time_state_t::steps_from_lags() const {
  // Each step puts the time it started from into lag 0 and ends later: counted back from t,
  // every change of value in the lags is one step, until the start time fills the rest.
  int32_t changes = t != tlag[0] ? 1 : 0;
  for (int32_t i = 1; i < n_lags; ++i)
    if (tlag[static_cast<size_t>(i)] != tlag[static_cast<size_t>(i - 1)]) ++changes;
  if (changes < n_lags) return changes;
  const double steps = std::round((t - start_time) / dtlag[0]);
  constexpr double largest = std::numeric_limits<int32_t>::max() - 1;
  if (!(steps > static_cast<double>(n_lags))) return n_lags;  // NaN too
  return static_cast<int32_t>(std::fmin(steps, largest));
}

void time_state_t::status() const {
  // An empty interval is covered by its first step.
  const double span = end_time - start_time;
  const double percent = span == 0.0 ? 100.0 : 100.0 * (t - start_time) / span;
  constexpr int digits = 15;            // decimal precision of an 8-byte real
  constexpr int width = digits + 8;     // 23
  constexpr int gap = std::max(44 - width, 1);  // 21
  const std::string line = "Step = " + std::string(" ") + fmt_int(tstep, 10) + " " + "t = " +
                           fmt_sci(t, width, digits) + std::string(gap, ' ') + "[ " +
                           fmt_fixed(percent, 6, 2) + "% ]";
  const std::string dashes(78, '-');
  vork_log.message(dashes, LOG_LEVEL_NORMAL);
  vork_log.message(line, LOG_LEVEL_ALWAYS);
  vork_log.message(dashes, LOG_LEVEL_NORMAL);
}

time_state_t time_of_last_level(const time_state_t& time) {
  time_state_t level = time;
  level.t = time.tlag[0];
  return level;
}

}  // namespace vork
