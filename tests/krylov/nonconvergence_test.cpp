#include "krylov/nonconvergence.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/log_capture.hpp"

using namespace vork;

// Solves that did not converge are counted per solver, in the order the solvers first failed,
// with the worst final residual; the report is one warning per solver, and a reset forgets.
TEST(Nonconvergence, CountsPerSolverWithTheWorstResidual) {
  nonconvergence_reset();
  nonconvergence_record("Pressure", 2.0e-3);
  nonconvergence_record("X-Velocity", 3.4e3);
  nonconvergence_record("Pressure", 1.0e40);
  nonconvergence_record("Pressure", 5.0);
  nonconvergence_record("Temperature", INFINITY);
  nonconvergence_record("Temperature", 1.0);
  const auto& e = nonconvergence_entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].name, "Pressure");
  EXPECT_EQ(e[0].count, 3);
  EXPECT_EQ(e[0].worst, 1.0e40);
  EXPECT_EQ(e[1].name, "X-Velocity");
  EXPECT_EQ(e[1].count, 1);
  EXPECT_EQ(e[1].worst, 3.4e3);
  EXPECT_EQ(e[2].count, 2);
  EXPECT_TRUE(std::isinf(e[2].worst));

  test::log_capture log;
  nonconvergence_report();
  const std::string text = log.finish();
  EXPECT_NE(text.find("*** WARNING: 3 solves of Pressure did not converge; worst final residual "
                      "1.0000000E+40  ***"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("*** WARNING: 1 solve of X-Velocity did not converge; worst final "
                      "residual 3.4000000E+03  ***"),
            std::string::npos)
      << text;
  nonconvergence_reset();
  EXPECT_TRUE(nonconvergence_entries().empty());
  test::log_capture quiet;
  nonconvergence_report();
  EXPECT_EQ(quiet.finish(), "");
}
