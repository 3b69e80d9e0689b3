#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format.hpp"

using namespace vork;

// The general form G12.5 as centroids and diagnostics print it.
TEST(FormatG, FixedOrExponentByMagnitude) {
  struct row {
    double v;
    const char* want;
  };
  const std::vector<row> rows = {
      {0.5, " 0.50000    "},
      {-0.5, "-0.50000    "},
      {0.1, " 0.10000    "},
      {1.0, "  1.0000    "},
      {-12.25, " -12.250    "},
      {99999.0, "  99999.    "},
      {0.0, "  0.0000    "},
      {0.099999, " 0.99999E-01"},
      {0.0999999, " 0.10000    "},   // rounds to 0.10000: fixed point
      {99999.7, " 0.10000E+06"},    // rounds to 10^5: exponent form
      {1.0e5, " 0.10000E+06"},
      {-2.5e-7, "-0.25000E-06"},
      {1.5e120, " 0.15000+121"},
  };
  for (const auto& r : rows) EXPECT_EQ(fmt_g(r.v, 12, 5), r.want) << r.v;
}
