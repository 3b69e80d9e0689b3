#include "fluid/flow_profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vork;

namespace {
struct profile {
  const char* keyword;
  blasius_profile_t fn;
  bool cut_off;
};
const std::vector<profile> profiles = {
    {"linear", blasius_linear, true},       {"quadratic", blasius_quadratic, true},
    {"cubic", blasius_cubic, true},         {"quartic", blasius_quartic, true},
    {"sin", blasius_sin, true},             {"tanh", blasius_tanh, false},
};
}  // namespace

TEST(FlowProfile, ValuesAtHalfTheThickness) {
  // eta = 0.5, u = 2, reached through two thicknesses.
  struct row {
    blasius_profile_t fn;
    double want, tol;
  };
  const std::vector<row> rows = {
      {blasius_linear, 1.0, 0.0},
      {blasius_quadratic, 1.5, 0.0},
      {blasius_cubic, 1.375, 0.0},
      {blasius_quartic, 1.625, 0.0},
      {blasius_sin, 2.0 * std::sin(M_PI / 4.0), 1e-15},
      {blasius_tanh, 1.52590, 1e-5},
  };
  for (const auto& r : rows) {
    EXPECT_NEAR(r.fn(0.5, 1.0, 2.0), r.want, r.tol);
    EXPECT_NEAR(r.fn(1.5, 3.0, 2.0), r.want, r.tol);
  }
}

TEST(FlowProfile, WallEdgeAndBeyond) {
  for (const auto& p : profiles) {
    const std::string k = p.keyword;
    EXPECT_EQ(blasius_profile(p.keyword), p.fn) << k;
    EXPECT_EQ(p.fn(0.0, 0.7, 3.0), 0.0) << k;  // wall
    for (const double eta : {0.1, 0.5, 0.9, 1.0, 1.2, 7.0}) {
      // -u negates the profile.
      EXPECT_EQ(p.fn(eta * 0.7, 0.7, -3.0), -p.fn(eta * 0.7, 0.7, 3.0)) << k << " " << eta;
    }
    if (p.cut_off) {
      EXPECT_EQ(p.fn(1.0, 1.0, 3.0), 3.0) << k;  // continuous at the edge
      for (const double eta : {1.0000001, 1.5, 2.0, 1e6}) EXPECT_EQ(p.fn(eta, 1.0, 3.0), 3.0) << k;
    }
  }
  // tanh has no cut-off: it rises towards u and reaches it once tanh rounds to 1.
  EXPECT_LT(blasius_tanh(1.0, 1.0, 3.0), 3.0);
  EXPECT_LT(blasius_tanh(1.0, 1.0, 3.0), blasius_tanh(1.5, 1.0, 3.0));
  EXPECT_EQ(blasius_tanh(20.0, 1.0, 3.0), 3.0);
  EXPECT_EQ(blasius_profile("Linear"), nullptr);
  EXPECT_EQ(blasius_profile("tanh "), nullptr);
}

TEST(FlowProfile, BelowTheWall) {
  // The real powers of the tanh profile have no value there: it gives the wall value.
  for (const double y : {-1e-12, -0.3, -5.0}) {
    EXPECT_EQ(blasius_tanh(y, 1.0, 2.0), 0.0) << y;
    EXPECT_FALSE(std::isnan(blasius_tanh(y, 1.0, -2.0))) << y;
  }
  // The other profiles keep their formulas.
  EXPECT_EQ(blasius_linear(-0.5, 1.0, 2.0), -1.0);
  EXPECT_EQ(blasius_quadratic(-0.5, 1.0, 2.0), 2.0 * (2.0 * -0.5 - 0.25));
  EXPECT_EQ(blasius_sin(-0.5, 1.0, 2.0), 2.0 * std::sin(1.5707963267948966 * -0.5));
}
