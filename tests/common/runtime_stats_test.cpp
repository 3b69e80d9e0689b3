/*
 * Drives one runtime_stats_t at a time through init, paired start_region and end_region calls, and
 * the queries for names, counts and totals. Regions nest as a stack, so an end must match the
 * innermost open start. The cases cover how ids are given out, what disabled or freed statistics
 * ignore, and which misuses stop the run.
 */
#include "common/runtime_stats.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/log.hpp"
#include "common/profiler.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {
json_file enabled_case(bool profile = false) {
  json_file j;
  j["case"]["runtime_statistics"]["enabled"] = true;
  j["case"]["runtime_statistics"]["output_profile"] = profile;
  return j;
}
}  // namespace

TEST(RuntimeStats, DisabledDoesNothing) {
  runtime_stats_t rt;
  json_file j = json_file::object();
  rt.init(j);
  EXPECT_FALSE(rt.enabled());
  EXPECT_EQ(j["case"]["runtime_statistics"]["enabled"], false);  // default written back
  rt.start_region("Fluid", 1);
  rt.end_region("Other");  // never checked when disabled
  vork_log.init();
  test::stdio_capture cap;
  rt.report();
  EXPECT_EQ(cap.finish().out, "");
  vork_log.free();
}

TEST(RuntimeStats, FreedStatisticsTimeNothing) {
  runtime_stats_t rt;
  json_file j = enabled_case();
  rt.init(j);
  rt.start_region("Fluid", 1);
  rt.end_region("Fluid", 1);
  rt.free();
  EXPECT_FALSE(rt.enabled());
  rt.start_region("Fluid", 1);  // would push onto the released stack
  rt.end_region("Other");       // would find no open region and stop
  vork_log.init();
  test::stdio_capture cap;
  rt.report();
  EXPECT_EQ(cap.finish().out, "");
  vork_log.free();
  // A new init takes the case's setting again.
  rt.init(j);
  EXPECT_TRUE(rt.enabled());
  rt.free();
}

TEST(RuntimeStats, RegionIdsAndNames) {
  runtime_stats_t rt;
  json_file j = enabled_case();
  rt.init(j);
  rt.start_region("Time-Step");
  // A region started without an id gets the first one above the fixed range 1 to 25.
  EXPECT_EQ(rt.region_name(26), "Time-Step");
  rt.start_region("Fluid", 1);
  rt.end_region("Fluid", 1);
  rt.end_region("Time-Step");
  rt.start_region("Time-Step");
  rt.end_region();  // no name: closes the innermost region unchecked
  // Both closings count, the named one and the one without a name.
  EXPECT_EQ(rt.instances(26), 2);
  EXPECT_EQ(rt.instances(1), 1);
  EXPECT_EQ(rt.find_region_id("Time-Step"), 26);
  // Asking for an unknown name gives the next free id but does not claim it: the long name below
  // still gets 27.
  EXPECT_EQ(rt.find_region_id("new"), 27);
  // Totals sum the closed instances: an id never used has none.
  rt.start_region("Fluid", 1);
  // Sleeping 2 ms gives the total a lower bound that does not depend on the machine's speed.
  usleep(2000);
  rt.end_region("Fluid", 1);
  EXPECT_GE(rt.total(1), 0.002);
  EXPECT_GE(rt.total(26), 0.0);
  EXPECT_EQ(rt.total(2), 0.0);

  // Names are cut to 25 characters before they are stored and compared.
  const std::string long_name = "a_rather_long_scalar_name_residual";
  rt.start_region(long_name);
  rt.end_region(long_name);
  rt.start_region(long_name);
  rt.end_region(long_name);
  EXPECT_EQ(rt.region_name(27), long_name.substr(0, 25));
  EXPECT_EQ(rt.instances(27), 2);
}

TEST(RuntimeStats, SharedFixedIdsTakeNamedIds) {
  runtime_stats_t rt;
  json_file j = enabled_case();
  rt.init(j);
  // Two scalars both use ids 2 and 21; two multigrid preconditioners both use id 8.
  for (const char* s : {"temperature", "salinity", "temperature"}) {
    rt.start_region(s, 2);
    rt.start_region(std::string(s) + "_solve", 21);
    rt.end_region(std::string(s) + "_solve", 21);
    rt.end_region(s, 2);
  }
  rt.start_region("HSMG_solve", 8);
  rt.end_region("HSMG_solve", 8);
  rt.start_region("PHMG_solve", 8);
  rt.end_region("PHMG_solve", 8);
  // The first name to use a fixed id keeps it. Salinity found id 2 taken and moved to a named id,
  // so id 2 counts only the two temperature passes.
  EXPECT_EQ(rt.region_name(2), "temperature");
  EXPECT_EQ(rt.instances(2), 2);
  EXPECT_EQ(rt.region_name(21), "temperature_solve");
  EXPECT_EQ(rt.region_name(8), "HSMG_solve");
  const int32_t sal = rt.find_region_id("salinity");
  EXPECT_GT(sal, 25);
  EXPECT_EQ(rt.instances(sal), 1);
  EXPECT_EQ(rt.instances(rt.find_region_id("PHMG_solve")), 1);
}

TEST(RuntimeStats, Stops) {
  json_file j = enabled_case();
  {
    runtime_stats_t rt;
    rt.init(j);
    rt.start_region("Pressure_solve", 3);
    // A second name on id 3 stops the run, whereas ids 2, 8 and 21 above send it to a named id.
    EXPECT_FATAL(rt.start_region("Fluid", 3), "Profile region renamed");
  }
  {
    runtime_stats_t rt;
    rt.init(j);
    rt.start_region("Fluid", 1);
    rt.start_region("Pressure_solve", 3);
    // The message puts the innermost open region first and the name passed to end_region after
    // "expected".
    EXPECT_FATAL(rt.end_region("Fluid", 1),
                 "Invalid profiler region closed (Pressure_solve, expected: Fluid)");
  }
  {
    runtime_stats_t rt;
    rt.init(j);
    // Nothing has been started, so there is no region to close.
    EXPECT_FATAL(rt.end_region(), "Invalid profiling region closed");
    // Valid ids run from 1 to 50; 51 and 0 lie just outside.
    EXPECT_FATAL(rt.start_region("x", 51), "Invalid profiling region id");
    EXPECT_FATAL(rt.start_region("x", 0), "Invalid profiling region id");
    // Twenty-five different names fill the named ids 26 to 50, so the next new name finds none
    // left.
    for (int i = 0; i < 25; ++i) {
      rt.start_region("r" + std::to_string(i));
      rt.end_region();
    }
    EXPECT_FATAL(rt.start_region("one too many"), "Not enough profiling regions available");
  }
  {
    runtime_stats_t rt;
    rt.init(j);
    rt.start_region("Pressure_solve", 3);
    rt.start_region("Time-Step");
    // The name matches the innermost region, but that one runs under id 26, not 3. The message
    // shows the id passed and the name that id 3 holds.
    EXPECT_FATAL(rt.end_region("Time-Step", 3),
                 "Invalid profiler region closed (3, expected: Pressure_solve)");
  }
}
