#include "math/vector_series.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vork;

namespace {
std::vector<double> values(const vector_t& v) { return {v.x(), v.x() + v.size()}; }
}  // namespace

TEST(VectorSeries, InitGivesZeroNamedLags) {
  vector_t u;
  u.init(3, "u");
  vector_series_t s;
  s.init(u, 2);
  ASSERT_EQ(s.size(), 2);
  EXPECT_EQ(s.f(), &u);
  EXPECT_EQ(s.lf(0).name(), "u_lag1");
  EXPECT_EQ(s.lf(1).name(), "u_lag2");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(values(s.lf(i)), std::vector<double>(3, 0.0));
}

TEST(VectorSeries, UpdatesShiftOldestFirstAndCarryNames) {
  vector_t u;
  u.init(3, "u");
  vector_series_t s;
  s.init(u, 2);
  u = std::vector<double>{1, 2, 3};
  s.update();
  EXPECT_EQ(values(s.lf(0)), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(values(s.lf(1)), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(s.lf(0).name(), "u");       // assignment copies the current vector's name
  EXPECT_EQ(s.lf(1).name(), "u_lag1");  // and lag 1 took lag 0's
  const double* keep0 = s.lf(0).x();
  u = std::vector<double>{4, 5, 6};
  s.update();
  EXPECT_EQ(values(s.lf(0)), (std::vector<double>{4, 5, 6}));
  EXPECT_EQ(values(s.lf(1)), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(s.lf(0).x(), keep0);  // same sizes: no new storage
  EXPECT_EQ(values(u), (std::vector<double>{4, 5, 6}));

  // One lag: an update only copies the current vector.
  vector_series_t one;
  one.init(u, 1);
  one.update();
  EXPECT_EQ(values(one.lf(0)), (std::vector<double>{4, 5, 6}));
}

TEST(VectorSeries, SetLongNamesAndFree) {
  vector_t u;
  u.init(2, std::string(75, 'a'));
  vector_series_t s;
  s.init(u, 2);
  // 75 + "_lag" leaves one character of the level number within 80.
  EXPECT_EQ(s.lf(0).name(), std::string(75, 'a') + "_lag1");
  vector_t g;
  g.init(2, "g");
  g = 7.0;
  s.set(g);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(values(s.lf(i)), (std::vector<double>{7, 7}));
    EXPECT_EQ(s.lf(i).name(), "g");
  }

  vector_t w;
  w.init(2, std::string(79, 'w'));
  s.init(w, 2);
  EXPECT_EQ(s.lf(0).name(), std::string(79, 'w') + "_");
  EXPECT_EQ(s.lf(1).name(), s.lf(0).name());

  s.free();
  EXPECT_EQ(s.f(), nullptr);
  EXPECT_EQ(w.size(), 2);  // the current vector is not touched
  s.update();              // harmless once freed
  vector_series_t never;
  never.free();
  EXPECT_EQ(never.size(), 0);
}
