#pragma once
// Decides once per time step whether a scheduled action (an output, a component's step) is
// due. Configured by a mode word and a value: "simulationtime" (every `value` units of
// simulated time), "nsamples" (`value` executions spread over the window), "tsteps" (every
// `value` steps) or "never". The owner asks check(), runs the action when it is due and then
// calls register_execution(). Every rank holds its own controller and the same time state, so
// every rank gets the same answer.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_utils.hpp"
#include "common/time_state.hpp"

namespace vork {

class time_based_controller_t {
 public:
  double frequency = 0.0;      // executions per unit time (time modes)
  double interval = 0.0;       // time between executions (time modes)
  int32_t step_interval = 0;   // steps between executions ("tsteps")
  double start_time = 0.0;     // window of simulated time
  double end_time = 0.0;
  int32_t execution_count = 0; // executions registered so far
  bool never_run = false;
  std::string mode;
  double value = 0.0;

  /// Configures the schedule over the window [start, end]. Mode words are compared with
  /// trailing blanks ignored and letter case significant. Stops with "nsamples must be
  /// positive" for a sample count <= 0, and with "The control parameter must be
  /// simulationtime, nsamples tsteps, or never, but received <mode>" for another word. The
  /// execution count is kept.
  void init(double start, double end, std::string_view mode_word, double control_value);
  // Stops as init does, for a control word or a sample count it refuses, adding the key of
  // `doc` that holds the setting and its value, so that the setting to change is named.
  static void check_word(const json_file& doc, std::string_view control_key,
                         std::string_view mode_word);
  static void check_count(const json_file& doc, std::string_view control_key,
                          std::string_view mode_word, std::string_view value_key,
                          double control_value);
  /// True when the action is due at this step: always when forced; never in mode "never" or
  /// past the window; in the time modes once the elapsed time (from time.start_time) reaches
  /// the next nominal time less a tenth of the last step (`dtlag[0]`); in "tsteps" on
  /// multiples of the interval, step 0 only while nothing was registered. A time within a
  /// tenth of the last step past the window's end is inside it (the time adds up the rounding
  /// of every step).
  bool check(const time_state_t& time, bool force = false) const;
  void register_execution() { execution_count += 1; }
  /// After a restart in a time mode: counts the executions an uninterrupted run would have
  /// made up to the restart time (one at that very time included), within a tenth of the last
  /// step size (`dtlag[0]`; none before the first step, time.tstep 0).
  void set_counter(const time_state_t& time);
  /// Clears the mode and every number but `value`.
  void free();
};

/// Copies end_time, frequency, step_interval, interval and execution_count from `source`;
/// every other field of `target` stays.
void time_based_controller_assignment(time_based_controller_t& target,
                                      const time_based_controller_t& source);

}  // namespace vork
