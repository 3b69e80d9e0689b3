#pragma once
// The clock of a simulation: current time and step size, the step counter, the simulated
// interval and the times and step sizes of the last ten steps (index 0 the most recent).
// A plain record, copied by value; the simulation step advances it.
#include <array>
#include <cstdint>
#include <string>

#include "common/json_utils.hpp"

namespace vork {

class time_state_t {
public:
  static constexpr int32_t n_lags = 10;
  /// The end time counts as reached this fraction of a step short of it: ten steps of 0.01
  /// add up to 0.09999999999999999, and a run to 0.1 must end there, not take an 11th step.
  static constexpr double end_time_tolerance = 1e-9;

  std::array<double, n_lags> tlag{};   // times of the last steps
  std::array<double, n_lags> dtlag{};  // step sizes of the last steps
  double t = 0.0;                      // current simulation time
  double dt = 0.0;                     // current step size
  double start_time = 0.0;
  double end_time = 0.0;
  int32_t tstep = 0;                   // steps taken since the start

  /// From the case's time object: "start_time" (default 0.0), "end_time", "variable_timestep"
  /// (default false) and, for a fixed step, "timestep". The three times are real literals or
  /// names of real case constants. Defaults are written into `params`. An end_time equal to
  /// start_time stops, but for a `restart`, whose time comes from its checkpoint.
  void init_from_json(json_file& params, bool restart = false);
  /// Sets the interval and step size and puts the clock at `start`; stops when the step
  /// cannot reach `end` ("Time step size must match direction of time.").
  void init_from_components(double start, double end, double step);
  /// Three log lines: dashes, the step/time/progress line (always shown), dashes.
  void status() const;
  /// Back to the start of the interval, keeping the current step size.
  void reset();
  /// True once a step has been taken and the time has covered the interval.
  bool is_done() const;
  /// True when the time has covered the interval to within `end_time_tolerance` of a step,
  /// whether or not a step was taken (a restart at its end time). False for a NaN time.
  bool covers_interval() const;
  /// The steps taken to reach this time, read from the time and its lags (a restarted state
  /// holds no step count): exact for the first nine steps, whose lags still reach back to the
  /// start; from then on the time since the start over the last step size (exact with a fixed
  /// step), at least 10.
  int32_t steps_from_lags() const;

private:
  /// A fixed step that does not end the run on end_time (it does not divide the interval,
  /// or exceeds it): one warning naming both, on rank 0's output.
  static void warn_fixed_step_overshoot(const json_file& params, double start, double end,
                                        double step);
};

/// Why `step` cannot run the interval from `start` to `end` (the rule it breaks, to be
/// completed by the key), or "" when it can: it and its inverse must be finite, and adding it
/// must change both the start and the end time (a step lost in rounding never ends the run).
std::string time_step_fault(double start, double end, double step);

/// The clock at the level a step extrapolates from: `time` with t = tlag[0], the time the step
/// started at. The explicit terms of a step (its source terms) stand for that level in the
/// extrapolation, so they are evaluated at its time, not at the time being solved for.
time_state_t time_of_last_level(const time_state_t& time);

}  // namespace vork
