#include "common/time_based_controller.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/fatal.hpp"

using namespace vork;

namespace {

// Runs `steps` steps of size dt from time t0 (step 0 is the state before the first step),
// asking the controller at each and registering every execution; returns the due steps.
std::vector<int32_t> due_steps(time_based_controller_t& c, double t0, double dt, int32_t steps) {
  time_state_t ts;
  ts.start_time = t0;
  ts.t = t0;
  ts.dt = dt;
  ts.dtlag.fill(dt);  // as the time loop keeps it: the last step's size
  std::vector<int32_t> due;
  for (int32_t s = 0; s <= steps; ++s) {
    ts.tstep = s;
    if (c.check(ts)) {
      due.push_back(s);
      c.register_execution();
    }
    ts.t = ts.t + dt;
  }
  return due;
}

time_state_t at(double t, double dt, int32_t tstep, double t0 = 0.0) {
  time_state_t ts;
  ts.t = t;
  ts.dt = dt;
  ts.dtlag.fill(dt);
  ts.tstep = tstep;
  ts.start_time = t0;
  return ts;
}

}  // namespace

TEST(TimeBased, SchedulesPerMode) {
  struct row {
    const char* mode;
    double value;
    double start, end;  // the controller's window
    double dt;
    int32_t steps;
    std::vector<int32_t> due;
  };
  const std::vector<row> rows = {
      // every 0.5 of simulated time, the first at once; 0.1 * dt absorbs a step landing
      // just short of its nominal time
      {"simulationtime", 0.5, 0.0, 10.0, 0.1, 21, {0, 5, 10, 15, 20}},
      {"simulationtime", 0.5, 0.0, 10.0, 0.3, 12, {0, 2, 4, 5, 7, 9, 10, 12}},
      // ten samples over [0, 2]: every 0.2; twenty steps of 0.1 add up to a rounding past
      // 2, which is still the step at the window's end
      {"nsamples", 10, 0.0, 2.0, 0.1, 20, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
      {"tsteps", 100, 0.0, 1e9, 0.01, 250, {0, 100, 200}},
      {"tsteps", 2.7, 0.0, 1e9, 0.01, 6, {0, 2, 4, 6}},  // truncated toward zero
      // 0: interval 0 too, so the time test holds at every step
      {"tsteps", 0, 0.0, 1e9, 0.01, 3, {0, 1, 2, 3}},
      {"tsteps", -3, 0.0, 1e9, 0.01, 9, {}},  // never due
      {"never", 1, 0.0, 1e9, 0.01, 5, {}},
      // trailing blanks are ignored
      {"tsteps  ", 3, 0.0, 1e9, 0.01, 6, {0, 3, 6}},
      // an interval below the step: one execution per step, falling behind
      {"simulationtime", 0.1, 0.0, 10.0, 0.25, 3, {0, 1, 2, 3}},
      // the window ends at 0.5: a step at exactly 0.5 is eligible, later ones are not
      {"tsteps", 1, 0.0, 0.5, 0.125, 8, {0, 1, 2, 3, 4}},
      // three steps of 0.1 add up to 0.30000000000000004: still the step at the end
      {"tsteps", 1, 0.0, 0.3, 0.1, 5, {0, 1, 2, 3}},
  };
  for (const auto& r : rows) {
    time_based_controller_t c;
    c.init(r.start, r.end, r.mode, r.value);
    EXPECT_EQ(c.mode, r.mode);
    EXPECT_EQ(c.value, r.value);
    EXPECT_EQ(due_steps(c, 0.0, r.dt, r.steps), r.due) << r.mode << " " << r.value;
  }

  time_based_controller_t c;
  c.init(0.0, 2.0, "nsamples", 10);
  EXPECT_EQ(c.frequency, 5.0);
  EXPECT_EQ(c.interval, 0.2);
  EXPECT_EQ(c.step_interval, 0);
  c.init(0.0, 2.0, "simulationtime", 0.5);
  EXPECT_EQ(c.interval, 0.5);
  EXPECT_EQ(c.frequency, 2.0);
  c.init(0.0, 2.0, "tsteps", 2.7);
  EXPECT_EQ(c.step_interval, 2);
  EXPECT_EQ(c.interval, 0.0);
  EXPECT_EQ(c.frequency, 0.0);
  c.init(0.0, 2.0, "tsteps", -3.9);
  EXPECT_EQ(c.step_interval, -3);
  EXPECT_FALSE(c.never_run);
  c.init(0.0, 2.0, "never", 0);
  EXPECT_TRUE(c.never_run);
  EXPECT_EQ(c.step_interval, -3);  // "never" changes nothing else
}

// The time of a long run adds up a rounding per step: 8000 steps of 0.05 end at
// 400.00000000005, 15000 of 0.01 at 149.99999999999986. The step at the end is inside the
// window and due in a schedule that has an execution there (every 2.0 wrote its last at 398).
TEST(TimeBased, LastStepOfALongRunIsDueAtTheEndTime) {
  struct row {
    double end, dt, every;
    int32_t steps;
  };
  for (const row& r : {row{400.0, 0.05, 2.0, 8000}, row{150.0, 0.01, 5.0, 15000}}) {
    SCOPED_TRACE(r.end);
    time_based_controller_t c;
    c.init(0.0, r.end, "simulationtime", r.every);
    const std::vector<int32_t> due = due_steps(c, 0.0, r.dt, r.steps);
    const auto per = static_cast<int32_t>(std::lround(r.every / r.dt));
    ASSERT_EQ(due.size(), static_cast<size_t>(r.steps / per + 1));
    for (size_t i = 0; i < due.size(); ++i) EXPECT_EQ(due[i], static_cast<int32_t>(i) * per);
  }
}

TEST(TimeBased, ElapsedTimeCountsFromTheTimeStateStart) {
  // A run that starts at t = 3: the first execution is due at once, the next 0.5 later; the
  // controller's own window starts at 0.
  time_based_controller_t c;
  c.init(0.0, 10.0, "simulationtime", 0.5);
  time_state_t ts;
  EXPECT_TRUE(c.check(at(3.0, 0.1, 0, 3.0)));
  c.register_execution();
  EXPECT_FALSE(c.check(at(3.4, 0.1, 4, 3.0)));
  EXPECT_TRUE(c.check(at(3.5 - 0.01, 0.1, 5, 3.0)));  // within 0.1 dt of its time
  EXPECT_FALSE(c.check(at(3.5 - 0.011, 0.1, 5, 3.0)));
  // The window is the controller's: past 10 (by more than a tenth of a step, the rounding a
  // long run adds up) nothing is due, whatever the time state says.
  EXPECT_TRUE(c.check(at(10.0, 0.1, 100, 3.0)));
  EXPECT_TRUE(c.check(at(10.0 + 1e-9, 0.1, 100, 3.0)));
  EXPECT_FALSE(c.check(at(10.0 + 0.011, 0.1, 100, 3.0)));
}

TEST(TimeBased, ForceMakesAnyControllerDue) {
  time_based_controller_t never, past, waiting;
  never.init(0.0, 1.0, "never", 0);
  past.init(0.0, 1.0, "tsteps", 1);
  waiting.init(0.0, 1.0, "tsteps", -3);
  const time_state_t late = at(5.0, 0.1, 7);
  for (time_based_controller_t* c : {&never, &past, &waiting}) {
    EXPECT_FALSE(c->check(late));
    EXPECT_FALSE(c->check(late, false));
    EXPECT_TRUE(c->check(late, true));
  }
}

TEST(TimeBased, BadModesAndSampleCountsStop) {
  time_based_controller_t c;
  const std::string prefix =
      "The control parameter must be simulationtime, nsamples tsteps, or never, but received ";
  for (const char* word : {"Never", "TSTEPS", "simulation_time", " never"}) {
    EXPECT_FATAL(c.init(0.0, 1.0, word, 1.0), prefix + word);
  }
  // The message as written is trimmed.
  EXPECT_FATAL(c.init(0.0, 1.0, "", 1.0), prefix.substr(0, prefix.size() - 1));
  EXPECT_FATAL(c.init(0.0, 1.0, "Never   ", 1.0), prefix + "Never");  // trimmed
  EXPECT_FATAL(c.init(0.0, 2.0, "nsamples", 0.0), "nsamples must be positive");
  EXPECT_FATAL(c.init(0.0, 2.0, "nsamples", -4.0), "nsamples must be positive");
}

TEST(TimeBased, RestartContinuesTheSchedule) {
  time_based_controller_t c;
  c.init(0.0, 10.0, "simulationtime", 0.25);
  c.set_counter(at(1.0, 0.01, 100));
  EXPECT_EQ(c.execution_count, 5);  // 0, 0.25, 0.5, 0.75 and 1.0 count as done
  EXPECT_FALSE(c.check(at(1.248, 0.01, 124)));
  EXPECT_TRUE(c.check(at(1.25 - 0.001, 0.01, 125)));

  // A restart time just short of a nominal time counts that one as done too.
  c.set_counter(at(0.999, 0.01, 100));
  EXPECT_EQ(c.execution_count, 5);
  c.set_counter(at(0.9, 0.01, 90));
  EXPECT_EQ(c.execution_count, 4);
  // The elapsed time counts from the time state's start.
  c.set_counter(at(3.0, 0.01, 100, 2.0));
  EXPECT_EQ(c.execution_count, 5);

  // The tolerance is a tenth of the last step, not of the step to come: after a restart with
  // a variable step dt is still the placeholder 1.
  time_based_controller_t v;
  v.init(0.0, 10.0, "simulationtime", 0.01);
  time_state_t restarted = at(0.0605, 1.0, 0);
  restarted.dtlag.fill(0.004);
  v.set_counter(restarted);
  EXPECT_EQ(v.execution_count, 7);  // 0, 0.01, ..., 0.06 done; 0.07 next
  EXPECT_FALSE(v.check(restarted));  // the outputs before the first step: 0.07 is not due yet
  EXPECT_FALSE(v.check(at(0.0685, 0.004, 2)));
  EXPECT_TRUE(v.check(at(0.0700, 0.004, 3)));

  // Step mode keeps its count; so does a re-run of init. Steps count from 0 again after a
  // restart, and step 0, whose state is on file already, is not due again.
  time_based_controller_t s;
  s.init(0.0, 10.0, "tsteps", 10);
  EXPECT_TRUE(s.check(at(0.0, 0.01, 0)));
  s.execution_count = 3;
  s.set_counter(at(1.0, 0.01, 100));
  EXPECT_EQ(s.execution_count, 3);
  EXPECT_FALSE(s.check(at(1.0, 0.01, 0)));
  EXPECT_TRUE(s.check(at(1.1, 0.01, 10)));
  s.init(0.0, 10.0, "simulationtime", 0.5);
  EXPECT_EQ(s.execution_count, 3);
}

TEST(TimeBased, AssignmentCopiesFiveFieldsAndFreeKeepsTheValue) {
  time_based_controller_t src, dst;
  src.init(1.0, 9.0, "simulationtime", 0.5);
  src.execution_count = 4;
  src.step_interval = 7;
  src.never_run = true;
  dst.init(2.0, 3.0, "tsteps", 3);
  time_based_controller_assignment(dst, src);
  EXPECT_EQ(dst.end_time, 9.0);
  EXPECT_EQ(dst.frequency, 2.0);
  EXPECT_EQ(dst.step_interval, 7);
  EXPECT_EQ(dst.interval, 0.5);
  EXPECT_EQ(dst.execution_count, 4);
  EXPECT_EQ(dst.start_time, 2.0);
  EXPECT_EQ(dst.mode, "tsteps");
  EXPECT_EQ(dst.value, 3.0);
  EXPECT_FALSE(dst.never_run);

  src.free();
  EXPECT_EQ(src.mode, "");
  EXPECT_EQ(src.frequency, 0.0);
  EXPECT_EQ(src.interval, 0.0);
  EXPECT_EQ(src.step_interval, 0);
  EXPECT_EQ(src.start_time, 0.0);
  EXPECT_EQ(src.end_time, 0.0);
  EXPECT_EQ(src.execution_count, 0);
  EXPECT_FALSE(src.never_run);
  EXPECT_EQ(src.value, 0.5);
  time_based_controller_t fresh;
  fresh.free();  // harmless on a new controller
  EXPECT_EQ(fresh.mode, "");
}
