#include "sem/time_interpolator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "field/field.hpp"
#include "field/field_series.hpp"
#include "mesh/mesh.hpp"
#include "sem/space.hpp"
#include "support/fatal.hpp"
#include "support/field_fixture.hpp"

using namespace vork;

namespace {

// A field with its two lags on two linear elements (16 values each).
struct series_fixture : ::testing::Test {
  mesh_t msh;
  space_t Xh;
  field_t u, f, lag_src;
  field_series_t series;
  int32_t n = 0;

  void SetUp() override {
    test::make_mesh(msh, 2);
    Xh.init(GLL, 2, 2, 2);
    u.init_internal_dof(msh, Xh, "u");
    f.init_internal_dof(msh, Xh, "f");
    series.init(f, 2);
    n = f.size();
    for (int32_t i = 0; i < n; ++i) {
      f.x()[i] = 1.0 + 0.25 * i;
      series.lf(0).x()[i] = std::sin(0.5 + i);
      series.lf(1).x()[i] = -3.0 + 0.125 * i * i;
    }
  }
  double cur(int i) const { return f.x()[i]; }
  double lag1(int i) const { return series.lf(0).x()[i]; }
  double lag2(int i) const { return series.lf(1).x()[i]; }
};

const double times[3] = {2.0, 1.7, 1.3};  // current, lag 1, lag 2

// The closed forms of the Lagrange weights through the first `order` levels.
std::vector<double> weights(int order, double t) {
  const double t0 = times[0], t1 = times[1], t2 = times[2];
  if (order == 1) return {1, 0, 0};
  if (order == 2) return {(t - t1) / (t0 - t1), (t - t0) / (t1 - t0), 0};
  return {(t - t1) * (t - t2) / ((t0 - t1) * (t0 - t2)), (t - t0) * (t - t2) / ((t1 - t0) * (t1 - t2)),
          (t - t0) * (t - t1) / ((t2 - t0) * (t2 - t1))};
}

}  // namespace

using TimeInterpolator = series_fixture;

TEST_F(TimeInterpolator, ClosedFormsOfOrdersOneToThree) {
  // Inside, at the ends and outside [t1, t0] (extrapolation).
  for (int order = 1; order <= 3; ++order)
    for (double t : {1.85, 1.5, 2.3, 0.9, 1.0}) {
      time_interpolator_t ti;
      ti.init(order);
      EXPECT_EQ(ti.order, order);
      u = -7.0;
      ti.scalar(t, u, series, times, n);
      const auto w = weights(order, t);
      for (int i = 0; i < n; ++i)
        EXPECT_NEAR(u.x()[i], w[0] * cur(i) + w[1] * lag1(i) + w[2] * lag2(i),
                    1e-13 * (1 + std::fabs(u.x()[i])))
            << order << " t " << t << " i " << i;
    }
}

TEST_F(TimeInterpolator, LevelsAndLinearExtrapolation) {
  time_interpolator_t ti;
  // At each level time the level itself, to the last bit or so: Fornberg's recurrence rounds
  // the level's own weight on the way to 1.
  for (int order = 1; order <= 3; ++order) {
    ti.init(order);
    for (int level = 0; level < order; ++level) {
      ti.scalar(times[level], u, series, times, n);
      for (int i = 0; i < n; ++i) {
        const double want = level == 0 ? cur(i) : level == 1 ? lag1(i) : lag2(i);
        EXPECT_NEAR(u.x()[i], want, 4.5e-16 * std::fabs(want)) << order << " " << level;
      }
    }
  }
  // Order 1 gives the current level at any time.
  ti.init(1);
  ti.scalar(-40.0, u, series, times, n);
  for (int i = 0; i < n; ++i) EXPECT_EQ(u.x()[i], cur(i));
  // Order 2 continues the line through the two newest levels beyond t0.
  ti.init(2);
  ti.scalar(2.3, u, series, times, n);
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(u.x()[i], cur(i) + (cur(i) - lag1(i)) * (0.3 / 0.3), 1e-13) << i;
  // Only the first n values are written.
  u = 5.0;
  ti.scalar(1.9, u, series, times, 3);
  EXPECT_EQ(u.x()[3], 5.0);
  EXPECT_NE(u.x()[2], 5.0);
}

TEST_F(TimeInterpolator, LinearBetweenTwoFields) {
  time_interpolator_t ti;
  ti.init(2);
  const field_t& past = series.lf(0);
  const double tp = 1.0, tf = 3.0;
  ti.interpolate(tp, u, tp, past, tf, f);
  for (int i = 0; i < n; ++i) EXPECT_EQ(u.x()[i], lag1(i));
  ti.interpolate(tf, u, tp, past, tf, f);
  for (int i = 0; i < n; ++i) EXPECT_EQ(u.x()[i], cur(i));
  ti.interpolate(2.0, u, tp, past, tf, f);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(u.x()[i], 0.5 * (lag1(i) + cur(i)), 1e-15) << i;
}

TEST_F(TimeInterpolator, UnsupportedOrders) {
  const char* msg = "Time interpolation of required order is not implemented";
  time_interpolator_t ti;
  for (int order : {4, 0, -1}) {
    ti.init(order);  // accepted here, checked at use
    EXPECT_EQ(ti.order, order);
    EXPECT_FATAL(ti.scalar(1.5, u, series, times, n), msg);
  }
  for (int order : {1, 3, 4}) {
    ti.init(order);
    EXPECT_FATAL(ti.interpolate(1.5, u, 1.0, f, 2.0, f), msg);
  }
  // Copies carry the order.
  ti.init(3);
  const time_interpolator_t copy = ti;
  EXPECT_EQ(copy.order, 3);
}
