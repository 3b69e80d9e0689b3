/*
 * Exercises time_state_t, the record of a run's start, end, current time, step size, step count
 * and lagged values. It is filled from JSON or from three numbers, and both ways refuse a step
 * that points away from the end. A time loop then advances t and tstep itself and asks is_done
 * before each step. The remaining cases fix the rounding margin of that test, what reset keeps,
 * and the exact text of the status line.
 */
#include "common/time_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/log.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

json_file doc(const char* text) { return json_file::parse(text); }

// Compares exactly, since the lags are expected to be plain copies of the time and step size and
// not computed values.
void expect_lags(const time_state_t& ts, double tl, double dtl) {
  for (int i = 0; i < time_state_t::n_lags; ++i) {
    EXPECT_EQ(ts.tlag[i], tl) << i;
    EXPECT_EQ(ts.dtlag[i], dtl) << i;
  }
}

// The status line of `ts` as logged at threshold `level`.
std::string status_log(const time_state_t& ts, const char* level) {
  // The threshold is read from the environment, so it has to be set before the log capture starts;
  // the scope keeps the change local to this call.
  test::scoped_env env;
  env.set("VORK_LOG_LEVEL", std::string(level)).set("VORK_LOG_TAB_SIZE", std::nullopt);
  test::log_capture log;
  ts.status();
  return log.finish();
}

}  // namespace

TEST(TimeState, InitFromJsonTakesAndWritesDefaults) {
  test::no_defaults_guard nd(false);
  json_file params = doc(R"({"end_time": 2.0, "timestep": 0.125})");
  time_state_t ts;
  // A leftover step count must be cleared by the init.
  ts.tstep = 7;
  ts.init_from_json(params);
  EXPECT_EQ(ts.start_time, 0.0);
  EXPECT_EQ(ts.end_time, 2.0);
  EXPECT_EQ(ts.t, 0.0);
  EXPECT_EQ(ts.dt, 0.125);
  EXPECT_EQ(ts.tstep, 0);
  expect_lags(ts, 0.0, 0.125);
  // The defaults used are added to the document, while the settings already there stay as given.
  EXPECT_EQ(params, doc(R"({"end_time": 2.0, "timestep": 0.125, "start_time": 0.0,
                            "variable_timestep": false})"));

  // A variable step needs no "timestep"; the step size is a placeholder of 1.
  json_file var = doc(R"({"start_time": 1.0, "end_time": 3.0, "variable_timestep": true})");
  // The same object is filled again, so the time, step and lags of the first case must all be
  // replaced.
  ts.init_from_json(var);
  EXPECT_EQ(ts.t, 1.0);
  EXPECT_EQ(ts.dt, 1.0);
  expect_lags(ts, 1.0, 1.0);
}

TEST(TimeState, InitFromJsonStops) {
  test::no_defaults_guard nd(false);
  time_state_t ts;
  // A JSON integer does not count as a real: "end_time": 1 stops where 1.0 is accepted. A string
  // is taken as the name of a constant, and t_end is not registered here. The last two rows have
  // well-formed values that contradict each other, one through a negative step and one through a
  // reversed interval with a variable step.
  struct row {
    const char* text;
    const char* message;
  } rows[] = {
      {R"({"timestep": 0.1})", "Parameter end_time missing from the case file"},
      {R"({"end_time": 1.0})", "Parameter timestep missing from the case file"},
      {R"({"end_time": 1.0, "variable_timestep": false})",
       "Parameter timestep missing from the case file"},
      {R"({"end_time": 1, "timestep": 0.1})",
       "Parameter end_time is neither a real nor a string."},
      {R"({"end_time": 1.0, "timestep": 1})",
       "Parameter timestep is neither a real nor a string."},
      {R"({"end_time": 1.0, "timestep": 0.1, "start_time": 0})",
       "Parameter start_time is neither a real nor a string."},
      {R"({"end_time": "t_end", "timestep": 0.1})",
       "Scalar t_end could not be found in the registry: end_time holds the string \"t_end\", "
       "which names no real constant of case.constants; write a real or the name of one"},
      {R"({"end_time": 1.0, "timestep": 0.1, "variable_timestep": 1})",
       "Parameter variable_timestep present, but is not a logical"},
      // From the case file, the stop names the three settings and their values.
      {R"({"end_time": 1.0, "timestep": -0.1})",
       "Time step size must match direction of time. start_time = 0, end_time = 1, timestep = "
       "-0.1: the step must be positive and end_time after start_time, or both reversed"},
      {R"({"start_time": 2.0, "end_time": 1.0, "variable_timestep": true})",
       "Time step size must match direction of time. start_time = 2, end_time = 1, a variable "
       "step: the step must be positive and end_time after start_time, or both reversed"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    json_file params = doc(r.text);
    EXPECT_FATAL(ts.init_from_json(params), r.message);
  }
  // With this guard on, a missing optional setting stops the run; the same document passed in the
  // test above, where start_time fell back to 0.
  test::no_defaults_guard strict(true);
  json_file params = doc(R"({"end_time": 2.0, "timestep": 0.125})");
  EXPECT_FATAL(ts.init_from_json(params), "Parameter start_time missing from the case file");
}

TEST(TimeState, StepMustPointTowardsTheEnd) {
  const char* msg = "Time step size must match direction of time.";
  // A step must have the sign of end - start, and zero is refused as long as the two differ. With
  // start equal to end there is no direction to match, so zero, negative and positive steps all
  // pass.
  struct row {
    double start, end, step;
    bool stops;
  } rows[] = {
      {0.0, 1.0, -0.1, true},  {1.0, 0.0, 0.1, true},   {0.0, 1.0, 0.0, true},
      {1.0, 0.0, 0.0, true},   {0.0, 1.0, 0.1, false},  {1.0, 0.0, -0.1, false},
      {0.5, 0.5, 0.0, false},  {0.5, 0.5, -0.1, false}, {0.5, 0.5, 0.1, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.start << " " << r.end << " " << r.step);
    time_state_t ts;
    if (r.stops) {
      EXPECT_FATAL(ts.init_from_components(r.start, r.end, r.step), msg);
    } else {
      ts.init_from_components(r.start, r.end, r.step);
      EXPECT_EQ(ts.t, r.start);
      expect_lags(ts, r.start, r.step);
    }
  }
}

TEST(TimeState, ResetKeepsTheCurrentStepSize) {
  time_state_t ts;
  ts.init_from_components(1.0, 2.0, 0.1);
  // Moves each field away from what init set, so that a field reset missed would show.
  ts.t = 1.5;
  ts.dt = 0.02;
  ts.tstep = 12;
  ts.tlag[3] = 9.0;
  ts.dtlag[0] = 7.0;
  ts.reset();
  EXPECT_EQ(ts.t, 1.0);
  EXPECT_EQ(ts.tstep, 0);
  EXPECT_EQ(ts.dt, 0.02);
  // The lagged steps take the current 0.02, not the 0.1 given at init, and the lagged times go
  // back to the start time.
  expect_lags(ts, 1.0, 0.02);
  time_state_t copy = ts;  // a plain record
  EXPECT_EQ(copy.dtlag, ts.dtlag);
}

TEST(TimeState, IsDone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // At least one step is needed before a run is done: t = 2.0 with an end of 1.0 is still not done
  // at step 0. When start equals end, the first step finishes the run although t has not moved. A
  // NaN time never counts as having reached the end, in either direction.
  struct row {
    double start, end, t;
    int32_t tstep;
    bool done;
  } rows[] = {
      {0.0, 1.0, 0.0, 0, false},   {0.0, 1.0, 0.5, 5, false}, {0.0, 1.0, 1.0, 10, true},
      {0.0, 1.0, 1.25, 10, true},  {0.5, 0.5, 0.5, 0, false}, {0.5, 0.5, 0.5, 1, true},
      {0.0, 1.0, nan, 3, false},   {0.0, 1.0, 2.0, 0, false},
      // Backwards in time: done at the end time, not after the first step.
      {1.0, 0.0, 0.5, 5, false},   {1.0, 0.0, 0.0, 10, true}, {1.0, 0.0, -0.5, 15, true},
      {1.0, 0.0, nan, 3, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.start << " " << r.end << " " << r.t << " " << r.tstep);
    time_state_t ts;
    ts.start_time = r.start;
    ts.end_time = r.end;
    ts.t = r.t;
    ts.tstep = r.tstep;
    EXPECT_EQ(ts.is_done(), r.done);
  }
  // Equal start and end: not done before the first step, done after it.
  time_state_t ts;
  ts.init_from_components(0.5, 0.5, 0.0);
  EXPECT_FALSE(ts.is_done());
  ts.tstep = 1;
  EXPECT_TRUE(ts.is_done());
}

// The loop's end test on summed steps: the end time is met within a small fraction of a
// step, not overshot by a step the rounding asks for; forwards and backwards in time.
TEST(TimeState, EndTimeIsMetNotOvershot) {
  // In the first row ten steps of 0.01 sum to just under 0.1, so a bare t >= end test would take
  // an eleventh. With a step of 0.3, three steps reach about 0.9; the gap of 0.1 is a third of a
  // step, far more than rounding, so a fourth step goes to about 1.2.
  struct row {
    double start, end, dt;
    int32_t steps;
  } rows[] = {
      {0.0, 0.1, 0.01, 10},     // ten steps sum to 9.999999999999999E-02
      {0.0, 2.0, 0.001, 2000},  // 1.9999999999998905
      {0.0, 0.3, 0.1, 3},       // 0.30000000000000004
      {0.0, 1.0, 0.3, 4},       // no whole number of steps: the one past the end
      {1.0, 0.0, -0.1, 10},    {0.5, 0.5, 0.0, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.start << " " << r.end << " " << r.dt);
    time_state_t ts;
    ts.init_from_components(r.start, r.end, r.dt);
    // The cap of ten times the expected steps ends the loop even if is_done stays false, so a
    // failure shows as a wrong count and not as a hang.
    while (!ts.is_done() && ts.tstep < 10 * r.steps) {
      ts.tstep += 1;
      ts.t += ts.dt;
    }
    EXPECT_EQ(ts.tstep, r.steps);
  }
  // The margin is the named fraction of the step, no more.
  time_state_t ts;
  ts.init_from_components(0.0, 1.0, 0.01);
  ts.tstep = 100;
  // The margin is end_time_tolerance times the step of 0.01. Half of it short of the end counts as
  // done, and twice it short does not.
  ts.t = 1.0 - 0.5 * time_state_t::end_time_tolerance * 0.01;
  EXPECT_TRUE(ts.is_done());
  EXPECT_TRUE(ts.covers_interval());
  ts.t = 1.0 - 2.0 * time_state_t::end_time_tolerance * 0.01;
  EXPECT_FALSE(ts.is_done());
  ts.tstep = 0;
  ts.t = 1.0;
  EXPECT_FALSE(ts.is_done());  // no step taken
  // covers_interval looks at the time alone, so it holds at step 0 where is_done does not.
  EXPECT_TRUE(ts.covers_interval());
}

TEST(TimeState, StatusLine) {
  time_state_t ts;
  ts.init_from_components(0.0, 1.0, 0.025);
  ts.t = 0.25;
  ts.tstep = 10;
  const std::string line =
      "Step =          10 t =   2.500000000000000E-01                     [  25.00% ]";
  ASSERT_EQ(line.size(), 78u);
  const std::string dashes(78, '-');
  // At threshold 1 the line is framed by dashes of its own width, 78 characters; at 0 it stands
  // alone.
  EXPECT_EQ(status_log(ts, "1"), dashes + "\n" + line + "\n" + dashes + "\n");
  EXPECT_EQ(status_log(ts, "0"), line + "\n");

  // The percentage is the share of the interval covered, measured from the start: from -1 to 1, t
  // = -0.5 gives 0.5 / 2 = 25%. With start equal to end that quotient would be 0 / 0, and the line
  // must show 100%. The largest int32_t step count still fits its column, so the line keeps its
  // width.
  struct row {
    double start, end, t;
    int32_t tstep;
    const char* line;
  } rows[] = {
      {0.0, 1.0, 0.0, 0,
       "Step =           0 t =   0.000000000000000E+00                     [   0.00% ]"},
      {-1.0, 1.0, -0.5, 123456,
       "Step =      123456 t =  -5.000000000000000E-01                     [  25.00% ]"},
      {0.0, 10.0, 10.0, 2147483647,
       "Step =  2147483647 t =   1.000000000000000E+01                     [ 100.00% ]"},
      {2.0, 2.0, 2.0, 1,
       "Step =           1 t =   2.000000000000000E+00                     [ 100.00% ]"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    time_state_t s;
    s.start_time = r.start;
    s.end_time = r.end;
    s.t = r.t;
    s.tstep = r.tstep;
    EXPECT_EQ(status_log(s, "0"), std::string(r.line) + "\n");
  }
}
