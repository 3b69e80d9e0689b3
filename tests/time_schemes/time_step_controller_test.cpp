#include "time_step_controller.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"
#include "time_schemes/controller_from.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

constexpr double largest = std::numeric_limits<double>::max();

struct run_result {
  std::vector<double> dt;             // dt after each call
  std::vector<int32_t> since_change;  // steps_since_change after each call
  std::string log;
};

// A controller set up from the case.time object `json`, fed with one CFL number per call;
// the time state starts with dt = start_dt (1 in a fresh variable-step run).
run_result feed(const char* json, const std::vector<double>& cfls, double start_dt = 1.0) {
  test::no_defaults_guard nd(false);
  json_file params = json_file::parse(json);
  time_step_controller_t c;
  c.init(params);
  time_state_t ts;
  ts.dt = start_dt;
  run_result r;
  test::scoped_env env;
  env.clear_log_variables();
  test::log_capture log;
  for (const double cfl : cfls) {
    c.set_dt(ts, cfl);
    r.dt.push_back(ts.dt);
    r.since_change.push_back(c.steps_since_change);
  }
  r.log = log.finish();
  return r;
}

std::string pair_lines(double avg, double target, double old_dt, double new_dt) {
  return "Average CFL:" + fmt_exp(avg, 15, 7) + " Target  CFL:" + fmt_exp(target, 15, 7) +
         "\nOld dt:" + fmt_exp(old_dt, 15, 7) + " New dt:" + fmt_exp(new_dt, 15, 7) + "\n";
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(DtController, FixedStepReadsOneKeyAndChangesNothing) {
  test::no_defaults_guard nd(false);
  json_file params = json_file::parse(R"({"timestep": 0.01, "target_cfl": 0.9})");
  time_step_controller_t c;
  c.init(params);
  EXPECT_FALSE(c.variable_timestep);
  EXPECT_EQ(c.target_cfl, 0.0);  // not read
  EXPECT_EQ(params, json_file::parse(
                        R"({"timestep": 0.01, "target_cfl": 0.9, "variable_timestep": false})"));

  const run_result r = feed(R"({"timestep": 0.01})", {2.0, 0.0, 1e9, NAN}, 0.01);
  EXPECT_EQ(r.dt, (std::vector<double>{0.01, 0.01, 0.01, 0.01}));
  EXPECT_EQ(r.log, "");
}

TEST(DtController, VariableStepTakesAndWritesBackItsDefaults) {
  test::no_defaults_guard nd(false);
  json_file params = json_file::parse(R"({"variable_timestep": true})");
  time_step_controller_t c;
  c.init(params);
  EXPECT_EQ(c.steps_since_change, -1);
  EXPECT_EQ(c.target_cfl, 0.4);
  EXPECT_EQ(c.first_dt_limit, largest);
  EXPECT_EQ(c.max_dt, largest);
  EXPECT_EQ(c.min_dt, 0.0);
  EXPECT_EQ(c.max_update_frequency, 0);
  EXPECT_EQ(c.min_update_frequency, 2147483647);
  EXPECT_EQ(c.cfl_running_avg_coeff, 0.5);
  EXPECT_EQ(c.max_dt_increase_factor, 1.2);
  EXPECT_EQ(c.min_dt_decrease_factor, 0.5);
  EXPECT_EQ(c.cfl_deviation_tolerance, 0.2);
  json_file want = json_file::parse(R"({"variable_timestep": true, "target_cfl": 0.4})");
  want["timestep"] = largest;
  want["max_timestep"] = largest;
  want["min_timestep"] = 0.0;
  want["max_update_frequency"] = 0;
  want["min_update_frequency"] = 2147483647;
  want["cfl_running_avg_coeff"] = 0.5;
  want["max_dt_increase_factor"] = 1.2;
  want["min_dt_decrease_factor"] = 0.5;
  want["cfl_deviation_tolerance"] = 0.2;
  EXPECT_EQ(params, want);
}

TEST(DtController, SettingsMayNameCaseConstants) {
  test::no_defaults_guard nd(false);
  vork_const_registry.init();
  vork_const_registry.add_real_scalar(0.3, "cfl");
  vork_const_registry.add_integer_scalar(4, "hold");
  json_file params = json_file::parse(
      R"({"variable_timestep": true, "target_cfl": "cfl", "max_update_frequency": "hold"})");
  time_step_controller_t c;
  c.init(params);
  EXPECT_EQ(c.target_cfl, 0.3);
  EXPECT_EQ(c.max_update_frequency, 4);
  EXPECT_EQ(params["target_cfl"], "cfl");  // a constant's name stays as written
  vork_const_registry.free();

  json_file bad = json_file::parse(R"({"variable_timestep": true, "min_update_frequency": 1.5})");
  EXPECT_FATAL(c.init(bad), "Parameter min_update_frequency is neither an integer nor a string.");
}

TEST(DtController, FirstCallMeetsTheTargetWithinItsBounds) {
  struct row {
    const char* json;
    double cfl;
    double dt;
  };
  const std::vector<row> rows = {
      {R"({"variable_timestep": true})", 2.0, 0.2},
      {R"({"variable_timestep": true, "timestep": 0.05})", 2.0, 0.05},
      {R"({"variable_timestep": true, "max_timestep": 0.1})", 2.0, 0.1},
      {R"({"variable_timestep": true, "min_timestep": 0.3})", 2.0, 0.3},
      // A min_timestep above max_timestep is refused at init (the case-file domain tests).
      // A fluid at rest, or a broken CFL number: "timestep" alone sizes the first step.
      {R"({"variable_timestep": true, "timestep": 0.05})", 0.0, 0.05},
      {R"({"variable_timestep": true, "timestep": 0.05})", NAN, 0.05},
      {R"({"variable_timestep": true, "timestep": 0.05})", INFINITY, 0.05},
      {R"({"variable_timestep": true, "timestep": 0.05})", -1.0, 0.05},
      {R"({"variable_timestep": true, "timestep": 0.05, "max_timestep": 0.01})", 0.0, 0.01},
      {R"({"variable_timestep": true, "timestep": 0.05, "min_timestep": 0.08})", 0.0, 0.08},
  };
  for (const auto& r : rows) {
    const run_result got = feed(r.json, {r.cfl});
    EXPECT_EQ(got.dt[0], r.dt) << r.json << " cfl " << r.cfl;
    EXPECT_EQ(got.since_change[0], 0) << r.json;
    EXPECT_EQ(got.log, "") << r.json;
  }
  // The step of a restarted run (dt not 1) is scaled by the target over the CFL number.
  EXPECT_EQ(feed(R"({"variable_timestep": true})", {0.8}, 0.01).dt[0], 0.01 * (0.4 / 0.8));
}

TEST(DtController, FirstCallWithoutAUsableCflNeedsTheTimestepKey) {
  const char* message =
      "The first CFL number is not a positive finite number: a variable time step then needs "
      "case.time.timestep to size its first step";
  for (const double cfl : {0.0, -0.5, double(NAN), double(INFINITY)}) {
    EXPECT_FATAL(feed(R"({"variable_timestep": true})", {cfl}), message);
  }
  // A NaN at a later call stops too; a later zero keeps growing by the largest factor.
  EXPECT_FATAL(feed(R"({"variable_timestep": true})", {2.0, NAN}),
               "The CFL number is NaN: the time step cannot be adapted");
  const run_result rest = feed(R"({"variable_timestep": true})", {2.0, 0.0, 0.0});
  EXPECT_EQ(rest.dt, (std::vector<double>{0.2, 0.2 * 1.2, 0.2 * 1.2 * 1.2}));
}

TEST(DtController, LaterCallsChangeByBoundedFactorsAndLogBothPairs) {
  // Growth is capped at 1.2, shrinking at 0.5; the average restarts from the CFL number
  // after every change.
  const run_result grow = feed(R"({"variable_timestep": true})", {2.0, 0.2});
  EXPECT_EQ(grow.dt[1], 0.2 * 1.2);
  EXPECT_EQ(grow.since_change[1], 0);
  EXPECT_EQ(grow.log, pair_lines(0.2, 0.4, 0.2, 0.2 * 1.2));

  const run_result shrink = feed(R"({"variable_timestep": true})", {2.0, 1.6});
  EXPECT_EQ(shrink.dt[1], 0.1);
  EXPECT_EQ(shrink.log, pair_lines(1.6, 0.4, 0.2, 0.1));
  EXPECT_EQ(shrink.log,
            "Average CFL:  0.1600000E+01 Target  CFL:  0.4000000E+00\n"
            "Old dt:  0.2000000E+00 New dt:  0.1000000E+00\n");

  // Within 20 % of the target nothing changes; the average then moves with the numbers.
  const run_result hold = feed(R"({"variable_timestep": true})", {2.0, 0.45, 0.35, 0.47});
  EXPECT_EQ(hold.dt, (std::vector<double>{0.2, 0.2, 0.2, 0.2}));
  EXPECT_EQ(hold.since_change, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(hold.log, "");
  // A ratio inside the factors is taken as it is, from the current (not the average) number:
  // the average 0.5 * 0.45 + 0.5 * 0.6 strays, and the step follows 0.4 / 0.6.
  const run_result ratio = feed(R"({"variable_timestep": true})", {2.0, 0.45, 0.6});
  EXPECT_EQ(ratio.dt[1], 0.2);
  EXPECT_EQ(ratio.dt[2], 0.2 * (0.4 / 0.6));
  EXPECT_EQ(ratio.log, pair_lines(0.45 * 0.5 + 0.5 * 0.6, 0.4, 0.2, 0.2 * (0.4 / 0.6)));
}

TEST(DtController, UpdateFrequenciesAndTheLargestStep) {
  // min_update_frequency 10, CFL on target: dt is recomputed on the 11th call after the first
  // one, when steps_since_change has reached 10.
  std::vector<double> on_target(13, 0.4);
  on_target[0] = 2.0;
  const run_result every = feed(R"({"variable_timestep": true, "min_update_frequency": 10})",
                                on_target);
  for (int call = 1; call <= 10; ++call) EXPECT_EQ(every.since_change[call], call) << call;
  EXPECT_EQ(every.since_change[11], 0);
  EXPECT_EQ(every.dt[11], 0.2);  // factor 1
  EXPECT_EQ(count_of(every.log, "Average CFL:"), 1);
  EXPECT_EQ(count_of(every.log, "Old dt:"), 1);

  // max_update_frequency 5: a large deviation waits until five calls passed without a change.
  const run_result wait = feed(R"({"variable_timestep": true, "max_update_frequency": 5})",
                               {2.0, 4.0, 4.0, 4.0, 4.0, 4.0, 4.0, 4.0});
  EXPECT_EQ(wait.since_change, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 0, 1}));
  EXPECT_EQ(wait.dt[5], 0.2);
  EXPECT_EQ(wait.dt[6], 0.1);

  // max_timestep below the target step: dt holds, and the pair of lines repeats.
  const run_result capped = feed(R"({"variable_timestep": true, "max_timestep": 0.01})",
                                 {2.0, 0.1, 0.1, 0.1});
  EXPECT_EQ(capped.dt, (std::vector<double>{0.01, 0.01, 0.01, 0.01}));
  EXPECT_EQ(capped.log, pair_lines(0.1, 0.4, 0.01, 0.01) + pair_lines(0.1, 0.4, 0.01, 0.01) +
                            pair_lines(0.1, 0.4, 0.01, 0.01));
}

// After a restart a variable step goes on with the checkpoint's newest step (within the
// bounds) as after a change: a CFL number near the target keeps it, a far one changes it by
// the bounded factor, never by the first call's scaling. A fixed step keeps the case's. A
// checkpoint of the start (no step counted) leaves the controller as in a fresh run: the
// placeholder step and the first call's scaling.
TEST(DtController, RestartGoesOnWithTheCheckpointStep) {
  struct row {
    const char* json;
    double cfl;      // of the first step after the restart
    double dt;       // after the restart
    double stepped;  // after the first set_dt
  };
  const std::vector<row> rows = {
      {R"({"variable_timestep": true})", 0.41, 0.003, 0.003},
      {R"({"variable_timestep": true, "timestep": 0.001})", 0.1, 0.003, 0.003 * 1.2},
      {R"({"variable_timestep": true, "max_timestep": 0.002})", 0.41, 0.002, 0.002},
      {R"({"variable_timestep": false, "timestep": 0.01})", 0.1, 0.01, 0.01},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.json);
    test::no_defaults_guard nd(false);
    json_file params = json_file::parse(r.json);
    time_step_controller_t c;
    c.init(params);
    time_state_t ts;
    ts.dt = c.variable_timestep ? 1.0 : 0.01;  // the placeholder, or the case's step
    ts.dtlag.fill(0.003);                      // restored from the checkpoint
    ts.tstep = 10;                             // the steps the restart counted
    c.restart(ts);
    EXPECT_EQ(ts.dt, r.dt);
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture log;
    c.set_dt(ts, r.cfl);
    log.finish();
    EXPECT_EQ(ts.dt, r.stepped);
  }
  test::no_defaults_guard nd(false);
  json_file params = json_file::parse(R"({"variable_timestep": true})");
  time_step_controller_t c;
  c.init(params);
  time_state_t ts;
  ts.dt = 1.0;
  ts.dtlag.fill(1.0);  // the checkpoint of the start holds the placeholder
  c.restart(ts);
  EXPECT_EQ(ts.dt, 1.0);
  EXPECT_EQ(c.steps_since_change, -1);
  c.set_dt(ts, 2.0);
  EXPECT_EQ(ts.dt, 0.2);
}

// A variable step ends on the end time: the CFL number grows with dt (cfl = k dt), the loop
// steps until the time covers the interval, as the time loop does. The last step, or the last
// two, are shortened; none passes the end, and a shortened step restarts the projections.
TEST(DtController, VariableStepLandsOnTheEndTime) {
  struct row {
    const char* json;
    double end_time;
    double k;  // CFL number per unit of dt
  };
  const std::vector<row> rows = {
      // A step of 0.4 / 67.3 = 0.0059435 does not divide 2.0: the run used to pass it.
      {R"({"variable_timestep": true, "target_cfl": 0.4})", 2.0, 67.3},
      // The bound holds the step at 0.3; 1.0 leaves 0.1 after three: 0.3 0.3 0.2 0.2.
      {R"({"variable_timestep": true, "max_timestep": 0.3})", 1.0, 0.1},
      // Already on the step grid: nothing is shortened.
      {R"({"variable_timestep": true, "max_timestep": 0.25})", 1.0, 0.1},
      // A lower bound above half of what is left.
      {R"({"variable_timestep": true, "max_timestep": 0.3, "min_timestep": 0.28})", 1.0, 0.1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.json);
    time_step_controller_t c = test::controller_from(r.json);
    time_state_t ts;
    ts.dt = 1.0;
    ts.end_time = r.end_time;
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture log;
    std::vector<double> dts;
    std::vector<int32_t> since;
    while (!ts.is_done() && dts.size() < 100000) {
      c.set_dt(ts, r.k * ts.dt);
      dts.push_back(ts.dt);
      since.push_back(c.steps_since_change);
      ts.tstep += 1;
      ts.t += ts.dt;
    }
    log.finish();
    ASSERT_GE(dts.size(), 3u);
    EXPECT_NEAR(ts.t, r.end_time, 1e-9 * dts.back());
    EXPECT_LE(ts.t, r.end_time + 1e-12);
    const double full = dts[dts.size() - 3];  // the step before the landing
    for (size_t i = dts.size() - 2; i < dts.size(); ++i) {
      EXPECT_LE(dts[i], full * (1.0 + 1e-12)) << i;
      if (dts[i] != dts[i - 1]) EXPECT_EQ(since[i], 0) << i;
    }
    // Neither of the last two is a sliver: each is at least a third of a full step.
    EXPECT_GE(dts[dts.size() - 2], full / 3.0);
    EXPECT_GE(dts.back(), full / 3.0);
  }
}

// A fixed step whose CFL number grows above 30 times the smallest positive one of the 20 steps
// before it (and above 5) stops the run at that step, as does an infinite one; a flow that
// speeds up steadily runs, however fast it gets, and a variable step adapts instead of
// stopping, unless its CFL number is infinite or beyond every sound run's.
TEST(DtController, FixedStepBlowUpStopsAtItsStep) {
  struct row {
    const char* json;
    std::vector<double> cfls;  // one per step, steps numbered from 1
    int stop_step;             // 0: runs through
  };
  const std::vector<double> first(10, 0.2486);
  auto with = [&](std::initializer_list<double> later) {
    std::vector<double> v = first;
    v.insert(v.end(), later);
    return v;
  };
  std::vector<double> rest(10, 1e-4);  // a flow started at rest
  rest.insert(rest.end(), {0.5, 2.0, 4.9});
  std::vector<double> rest_blown = rest;
  rest_blown.push_back(5.5);
  // A Stokes flow under a constant force from rest (u = t): the CFL number rises by the same
  // amount every step, 0.9 per step up to 90 (the old rule, against the first 10 steps, stopped
  // it once it passed 10 times the 10th).
  std::vector<double> linear;
  for (int k = 0; k < 100; ++k) linear.push_back(0.9 * k);
  // At rest for 12 steps, then a flow that starts at once (a forcing switched on) and holds.
  std::vector<double> late(12, 0.0);
  late.insert(late.end(), 20, 8.0);
  // The shipped cavity at 3 times a stable step (dt 0.15): the CFL number of the lid holds
  // for 25 steps, then the interior grows, by up to a factor 2 per step.
  std::vector<double> cavity(26, 2.5538);
  cavity.insert(cavity.end(), {2.8179, 3.5143, 2.9781, 5.0808, 5.3347, 5.9999, 12.8787, 26.718,
                               56.0, 120.0});
  // A slow blow-up, 1.25 times per step from 0.3 (an overset interface at too high an order
  // grew 12 times per 10 steps): stopped where it passes 30 times its value 20 steps before.
  std::vector<double> slow(10, 0.3);
  for (int k = 0; k < 40; ++k) slow.push_back(0.3 * std::pow(1.25, k + 1));
  const std::vector<row> rows = {
      {R"({"timestep": 0.005})", with({0.3, 1.0, 2.4, 2.5}), 0},
      {R"({"timestep": 0.005})", with({0.3, 1.0, 82.0, 90.0}), 13},
      {R"({"timestep": 0.005})", rest, 0},
      {R"({"timestep": 0.005})", rest_blown, 14},
      {R"({"timestep": 0.005})", linear, 0},
      {R"({"timestep": 0.005})", late, 0},
      {R"({"timestep": 0.005})", cavity, 36},
      {R"({"timestep": 0.005})", slow, 26},
      {R"({"timestep": 0.005})", with({0.3, double(INFINITY)}), 12},
      {R"({"variable_timestep": true})", with({0.3, 1.0, 82.0}), 0},
      // A NaN is left to the NaN check of the CFL number.
      {R"({"timestep": 0.005})", with({double(NAN)}), 0},
      // From the first step, with either kind of step, a CFL number above 1e4 (four orders
      // beyond a stable step's) or an infinite one stops the run; 1e4 itself passes.
      {R"({"timestep": 0.005})", {2.0e4}, 1},
      {R"({"timestep": 0.005})", {99.4, 109.5, 5000.0, 1.49e6}, 4},
      {R"({"timestep": 0.005})", {1.0e4, 1.0e4}, 0},
      {R"({"variable_timestep": true})", {0.4, 0.5, 3.0e4}, 3},
      {R"({"variable_timestep": true})", {0.4, double(INFINITY)}, 2},
      {R"({"variable_timestep": true})", {0.4, 900.0, 0.4}, 0},
  };
  // After the words, the keys that make the step smaller.
  const std::string fixed_keys =
      ". A step the flow runs stably at keeps its CFL number near 1: lower case.time.timestep "
      "(now 0.005), or set case.time.variable_timestep true to adapt the step to "
      "case.time.target_cfl";
  const std::string variable_keys =
      ". A step the flow runs stably at keeps its CFL number near 1: lower "
      "case.time.target_cfl (now 0.4) or bound the step by case.time.max_timestep";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.json + std::to_string(r.stop_step));
    time_step_controller_t c = test::controller_from(r.json);
    const std::string& keys = c.variable_timestep ? variable_keys : fixed_keys;
    time_state_t ts;
    ts.dt = 0.005;
    int stopped = 0;
    try {
      for (const double cfl : r.cfls) {
        ts.tstep += 1;
        c.check_growth(ts, cfl);
      }
    } catch (const fatal_error& e) {
      stopped = ts.tstep;
      const double cfl = r.cfls[static_cast<size_t>(ts.tstep - 1)];
      if (std::isinf(cfl)) {
        EXPECT_EQ(e.message(), "The CFL number of step " + std::to_string(ts.tstep) +
                                   " is infinite: the run has blown up and its state is no "
                                   "longer a solution" + keys);
      } else if (cfl > 1e4) {
        EXPECT_EQ(e.message(), "The CFL number " + fmt_sci(cfl, 13, 7) + " of step " +
                                   std::to_string(ts.tstep) +
                                   " is above 1E+04: the run has blown up and its state is no "
                                   "longer a solution" + keys);
      } else {
        double smallest = cfl;
        for (int k = std::max(0, ts.tstep - 21); k < ts.tstep - 1; ++k)
          if (r.cfls[static_cast<size_t>(k)] > 0.0)
            smallest = std::min(smallest, r.cfls[static_cast<size_t>(k)]);
        EXPECT_EQ(e.message(), "The CFL number " + fmt_sci(cfl, 13, 7) + " of step " +
                                   std::to_string(ts.tstep) +
                                   " has grown above 30 times the smallest of the 20 "
                                   "steps before it (" +
                                   fmt_sci(smallest, 13, 7) +
                                   "): the run has blown up and its state is no longer a "
                                   "solution" + keys);
      }
    }
    EXPECT_EQ(stopped, r.stop_step);
  }
}


// The CFL number bounds the step only where the flow carries something along by advection: a
// Stokes or frozen flow that advects no scalar runs at any CFL number, however it grows (its
// solves' residuals judge it), and an infinite one still stops it. An advected flow with the
// same numbers stops.
TEST(DtController, BlowUpRulesHoldWhereTheFlowAdvects) {
  struct row {
    const char* json;
    bool advected;
    std::vector<double> cfls;
    int stop_step;  // 0: runs through
  };
  std::vector<double> growing(10, 0.25);
  growing.insert(growing.end(), {1.0, 82.0, 5000.0});
  const std::vector<row> rows = {
      {R"({"timestep": 1000.0})", false, {1.7025285e4, 1.7025285e4}, 0},
      {R"({"timestep": 1000.0})", true, {1.7025285e4}, 1},
      {R"({"timestep": 0.005})", false, growing, 0},
      {R"({"timestep": 0.005})", true, growing, 12},
      {R"({"timestep": 0.005})", false, {0.4, double(INFINITY)}, 2},
      {R"({"variable_timestep": true})", false, {0.4, 3.0e4}, 0},
      {R"({"variable_timestep": true})", true, {0.4, 3.0e4}, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.json) + (r.advected ? " advected" : " not advected"));
    time_step_controller_t c = test::controller_from(r.json);
    c.advected = r.advected;
    time_state_t ts;
    int stopped = 0;
    try {
      for (const double cfl : r.cfls) {
        ts.tstep += 1;
        c.check_growth(ts, cfl);
      }
    } catch (const fatal_error&) {
      stopped = ts.tstep;
    }
    EXPECT_EQ(stopped, r.stop_step);
  }
  // The first step's checks ahead of it follow the same rule.
  time_step_controller_t stokes = test::controller_from(R"({"timestep": 1000.0})");
  stokes.advected = false;
  time_state_t ts;
  ts.dt = 1000.0;
  stokes.check_first_step(ts, 1.7025285e4, [](double dt) { return 17.025285 * dt; });
  EXPECT_FATAL(stokes.check_first_step(ts, INFINITY, [](double) { return INFINITY; }),
               "The CFL number of step 1 is infinite: the run has blown up and its state is no "
               "longer a solution. A step the flow runs stably at keeps its CFL number near 1: "
               "lower case.time.timestep (now 1000.0), or set case.time.variable_timestep true "
               "to adapt the step to case.time.target_cfl");
}

// A blow-up stop names, after its words, the keys of case.time that make the step smaller,
// with their values: the fixed step's own, or a variable step's target and the bounds that
// keep it from shrinking.
TEST(DtController, BlowUpStopNamesTheKeysOfTheStep) {
  const std::string words =
      "The CFL number 1.7025285E+04 of step 1 is above 1E+04: the run has blown up and its "
      "state is no longer a solution. A step the flow runs stably at keeps its CFL number "
      "near 1: ";
  const struct {
    const char* json;
    const char* keys;
  } rows[] = {
      {R"({"timestep": 1000.0})",
       "lower case.time.timestep (now 1000.0), or set case.time.variable_timestep true to "
       "adapt the step to case.time.target_cfl"},
      {R"({"variable_timestep": true, "target_cfl": 0.3})",
       "lower case.time.target_cfl (now 0.3) or bound the step by case.time.max_timestep"},
      {R"({"variable_timestep": true, "max_timestep": 2000.0, "min_timestep": 1000.0})",
       "lower case.time.target_cfl (now 0.4) or case.time.max_timestep (now 2000.0), and "
       "lower case.time.min_timestep (now 1000.0), below which the step does not shrink"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.json);
    time_step_controller_t c = test::controller_from(r.json);
    time_state_t ts;
    ts.dt = 1000.0;
    ts.tstep = 1;
    EXPECT_FATAL(c.check_growth(ts, 1.7025285e4), words + r.keys);
  }
}

// The first step's checks made ahead of it: a fixed step stops on the CFL number of the start,
// a variable one on that of the step it would scale to (so a fast start it can shrink to the
// target passes), and the controller and the time state are left as they were.
TEST(DtController, FirstStepChecksAheadChangeNothing) {
  const auto scaled = [](double dt) { return 3.0e4 * dt; };  // the CFL number of a step dt
  {
    const time_step_controller_t c = test::controller_from(R"({"timestep": 0.005})");
    time_state_t ts;
    ts.dt = 0.005;
    const std::string keys =
        ". A step the flow runs stably at keeps its CFL number near 1: lower "
        "case.time.timestep (now 0.005), or set case.time.variable_timestep true to adapt the "
        "step to case.time.target_cfl";
    EXPECT_FATAL(c.check_first_step(ts, 2.0e4, scaled),
                 "The CFL number 2.0000000E+04 of step 1 is above 1E+04: the run has blown up "
                 "and its state is no longer a solution" + keys);
    EXPECT_FATAL(c.check_first_step(ts, INFINITY, scaled),
                 "The CFL number of step 1 is infinite: the run has blown up and its state is no "
                 "longer a solution" + keys);
    c.check_first_step(ts, 1.0e4, scaled);
    EXPECT_EQ(ts.tstep, 0);
  }
  {
    const time_step_controller_t c = test::controller_from(R"({"variable_timestep": true})");
    time_state_t ts;
    ts.dt = 1.0;
    c.check_first_step(ts, 3.0e4, scaled);  // scaled to dt = 0.4 / 3e4: a CFL number of 0.4
    EXPECT_EQ(c.steps_since_change, -1);
    EXPECT_EQ(ts.dt, 1.0);
    EXPECT_FATAL(c.check_first_step(ts, 3.0e4, [](double) { return INFINITY; }),
                 "The CFL number of step 1 is infinite: the run has blown up and its state is no "
                 "longer a solution. A step the flow runs stably at keeps its CFL number near 1: "
                 "lower case.time.target_cfl (now 0.4) or bound the step by "
                 "case.time.max_timestep");
    EXPECT_FATAL(c.check_first_step(ts, 0.0, scaled),
                 "The first CFL number is not a positive finite number: a variable time step "
                 "then needs case.time.timestep to size its first step");
  }
}
