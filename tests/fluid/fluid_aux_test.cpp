#include "fluid/fluid_aux.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/time_state.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();

ksp_monitor_t record(const char* name, bool converged, double res_final = 1e-9) {
  ksp_monitor_t r;
  r.set_name(name);
  r.iter = 3;
  r.res_start = 1.0;
  r.res_final = res_final;
  r.converged = converged;
  return r;
}

std::array<ksp_monitor_t, 4> records(bool pressure_converged, double pressure_final = 1e-9) {
  return {record("Pressure", pressure_converged, pressure_final), record("X-Velocity", true),
          record("Y-Velocity", true), record("Z-Velocity", true)};
}

struct report {
  std::string log;
  std::optional<std::string> fatal;
};

// One report with the log captured; a fatal stop is caught and its message kept.
report run(const std::array<ksp_monitor_t, 4>& r, bool full_stress,
           std::optional<bool> strict, std::optional<bool> allow,
           std::optional<int32_t> pass = std::nullopt) {
  time_state_t t;
  t.tstep = 12;
  test::scoped_env env;
  env.clear_log_variables();
  test::log_capture cap;
  report out;
  try {
    fluid_step_info(t, r, full_stress, strict, allow, pass);
  } catch (const fatal_error& e) {
    out.fatal = e.message();
  }
  out.log = cap.finish();
  return out;
}

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

struct StepReport : ::testing::Test {
  void SetUp() override { fluid_step_info_reset_stabilized(); }
  void TearDown() override { fluid_step_info_reset_stabilized(); }
};

}  // namespace

// One table over the final residual, the converged flag, strict, allow_stabilization and the
// latch: what is said, and whether the run stops.
TEST_F(StepReport, ConvergenceDecisions) {
  const std::string diverged = "Fluid solver diverged for Pressure";
  const std::string unconverged = "Fluid solver did not converge for Pressure";
  struct row {
    double res_final;
    bool converged;
    std::optional<bool> strict, allow;
    bool latched;  // stabilized before the report
    const char* fatal;  // null: no stop
    bool logged;        // the non-convergence line in the log
    bool latched_after;
  };
  const row rows[] = {
      // A NaN stops before any convergence test, whatever the flags.
      {nan_value, false, true, false, false, "Fluid solver diverged for Pressure", false, false},
      {nan_value, true, std::nullopt, std::nullopt, true, "Fluid solver diverged for Pressure",
       false, true},
      {nan_value, false, false, true, false, "Fluid solver diverged for Pressure", false, false},
      // Strict without stabilisation stops on the first non-converged solve.
      {1e-3, false, true, false, false, "Fluid solver did not converge for Pressure", false,
       false},
      {1e-3, false, true, std::nullopt, true, "Fluid solver did not converge for Pressure",
       false, true},
      // Otherwise the text is logged.
      {1e-3, false, std::nullopt, std::nullopt, false, nullptr, true, false},
      {1e-3, false, false, false, true, nullptr, true, true},
      // With stabilisation allowed, nothing is said until the run stabilised.
      {1e-3, false, true, true, false, nullptr, false, false},
      {1e-3, false, std::nullopt, true, false, nullptr, false, false},
      {1e-3, false, std::nullopt, true, true, nullptr, true, true},
      {1e-3, false, true, true, true, "Fluid solver did not converge for Pressure", false, true},
      // All converged: the latch closes.
      {1e-9, true, std::nullopt, true, false, nullptr, false, true},
      {1e-9, true, true, false, false, nullptr, false, true},
  };
  int k = 0;
  for (const row& r : rows) {
    SCOPED_TRACE("row " + std::to_string(k++));
    fluid_step_info_reset_stabilized();
    if (r.latched) run(records(true), false, std::nullopt, std::nullopt);
    ASSERT_EQ(stabilized, r.latched);
    const report out = run(records(r.converged, r.res_final), false, r.strict, r.allow);
    EXPECT_EQ(out.fatal.has_value(), r.fatal != nullptr);
    if (r.fatal) EXPECT_EQ(out.fatal.value_or(""), r.fatal);
    EXPECT_EQ(contains(out.log, unconverged), r.logged) << out.log;
    EXPECT_FALSE(contains(out.log, diverged));
    if (!r.fatal) EXPECT_EQ(stabilized, r.latched_after);
  }
}

// allow_stabilization over a run: silence in the start-up steps, the latch at the first fully
// converged step, then failures logged. The latch is shared and only the reset clears it.
TEST_F(StepReport, StabilizationLatchOverARun) {
  const std::string unconverged = "Fluid solver did not converge for Pressure";
  EXPECT_FALSE(contains(run(records(false), false, std::nullopt, true).log, unconverged));
  EXPECT_FALSE(contains(run(records(false), false, std::nullopt, true).log, unconverged));
  EXPECT_FALSE(stabilized);
  run(records(true), false, std::nullopt, true);
  EXPECT_TRUE(stabilized);
  EXPECT_TRUE(contains(run(records(false), false, std::nullopt, true).log, unconverged));
  EXPECT_TRUE(stabilized);  // a later failure does not open the latch again
  // Another fluid's report sees the same latch.
  EXPECT_TRUE(contains(run(records(false), true, std::nullopt, true).log, unconverged));
  fluid_step_info_reset_stabilized();
  EXPECT_FALSE(stabilized);
  EXPECT_FALSE(contains(run(records(false), false, std::nullopt, true).log, unconverged));
}

// The table: the Schwarz line only for pass > 1, rows numbered by the step, two rows only
// with the full stress formulation (record 3 is then neither reported nor tested).
TEST_F(StepReport, TableRowsAndSchwarzLine) {
  const std::string header =
      "KSP solver   | Field              Iters:   Start residual:   Final residual:";
  const std::string row1 =
      "12           | Pressure                3   0.100000000E+01   0.100000000E-08";
  for (std::optional<int32_t> pass : {std::optional<int32_t>(), std::optional<int32_t>(1)}) {
    const report out = run(records(true), false, std::nullopt, std::nullopt, pass);
    EXPECT_FALSE(contains(out.log, "Schwarz"));
    EXPECT_EQ(out.log.substr(0, header.size() + 1 + row1.size()), header + "\n" + row1);
    EXPECT_TRUE(contains(out.log, "| Z-Velocity"));
  }
  EXPECT_EQ(run(records(true), false, std::nullopt, std::nullopt, 3).log.substr(0, 27),
            "Schwarz-like iteration   2\n");
  EXPECT_EQ(run(records(true), false, std::nullopt, std::nullopt, 12).log.substr(0, 27),
            "Schwarz-like iteration  11\n");

  auto r = records(true);
  r[2] = record("Y-Velocity", false, nan_value);
  const report out = run(r, true, true, false);
  EXPECT_FALSE(out.fatal.has_value());
  EXPECT_TRUE(contains(out.log, "| X-Velocity"));
  EXPECT_FALSE(contains(out.log, "Y-Velocity"));
  EXPECT_TRUE(stabilized);
}

// Names are trimmed of their padding in the messages; a blank name makes the table printer
// stop.
TEST_F(StepReport, NamesInMessages) {
  auto r = records(true);
  r[1] = record("Velocity_component", false);
  const report out = run(r, false, true, false);
  EXPECT_EQ(out.fatal.value_or(""), "Fluid solver did not converge for Velocity_component");
  r[1] = ksp_monitor_t();
  EXPECT_EQ(run(r, false, std::nullopt, std::nullopt).fatal.value_or(""),
            "Krylov solver name is not set");
}
