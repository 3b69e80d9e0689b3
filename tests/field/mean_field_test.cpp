#include "field/mean_field.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "math/math.hpp"

#include "support/fatal.hpp"
#include "support/stats_box.hpp"

namespace vork {
namespace {

using test::stats_box;

TEST(MeanField, TimeWeightedMeanAndReset) {
  stats_box box(2, false, 1, 1, 1);
  mean_field_t m;
  m.init(box.u);
  struct sample {
    double value, k, mean, time;
  };
  // Each row: sample value with weight k, then the expected mean and time, exactly.
  const sample rows[] = {{2.0, 1.0, 2.0, 1.0}, {5.0, 3.0, 4.25, 4.0}, {6.0, 4.0, 5.125, 8.0}};
  for (const sample& r : rows) {
    box.set(box.u, r.value);
    m.update(r.k);
    EXPECT_EQ(m.time, r.time);
    EXPECT_EQ(stats_box::dev(*m.mf, r.mean), 0.0) << r.value;
  }
  m.reset();
  EXPECT_EQ(m.time, 0.0);
  EXPECT_EQ(stats_box::dev(*m.mf, 0.0), 0.0);
  // After a reset a weight of 2 gives the sample back bit for bit.
  box.set(box.u, [](double x, double y, double z) { return 0.1 + x * 0.37 - y / 3.0 + z; });
  m.update(2.0);
  EXPECT_EQ(0, std::memcmp(m.mf->x(), box.u.x(), sizeof(double) * box.u.size()));
}

TEST(MeanField, RoundingOfScaleAddScale) {
  // The update rounds as mf *= time; mf += k*f; mf *= 1/(time + k), bit for bit.
  stats_box box(3, true, 2, 1, 1);
  mean_field_t m;
  m.init(box.u);
  const int32_t n = box.u.size();
  std::vector<double> ref(n, 0.0);
  double t = 0.0;
  unsigned seed = 1;
  for (const double k : {0.3, 0.7, 1e-3, 2.5, 0.1}) {
    box.set(box.u, [&](double x, double y, double z) { return std::sin(x * ++seed) + y - z / 7; });
    m.update(k);
    cmult(ref.data(), t, n);
    add2s2(ref.data(), box.u.x(), k, n);
    t += k;
    cmult(ref.data(), 1.0 / t, n);
    ASSERT_EQ(0, std::memcmp(ref.data(), m.mf->x(), sizeof(double) * n)) << k;
  }
}

TEST(MeanField, ZeroWeightFirstSampleIsSkipped) {
  stats_box box(2, false, 1, 1, 1);
  mean_field_t m;
  m.init(box.u, "mean zero");
  box.set(box.u, 7.0);
  m.update(0.0);  // would be 0 * (1/0)
  EXPECT_EQ(m.time, 0.0);
  EXPECT_EQ(stats_box::dev(*m.mf, 0.0), 0.0);
  box.set(box.u, 3.0);
  m.update(2.0);
  EXPECT_EQ(m.time, 2.0);
  EXPECT_EQ(stats_box::dev(*m.mf, 3.0), 0.0);
  // A zero weight later on is an ordinary sample that changes nothing.
  m.update(0.0);
  EXPECT_EQ(stats_box::dev(*m.mf, 3.0), 0.0);
}

TEST(MeanField, NamesAndDuplicates) {
  stats_box box(2, false, 1, 1, 1);
  mean_field_t a, b;
  a.init(box.u);
  EXPECT_EQ(a.mf->name(), "mean_u");
  EXPECT_TRUE(vork_registry.field_exists("mean_u"));
  EXPECT_EQ(a.mf->dof(), box.u.dof());
  b.init(box.v, "velocity mean v   ");
  EXPECT_TRUE(vork_registry.field_exists("velocity mean v"));
  EXPECT_EQ(&vork_registry.get_field_by_name("velocity mean v"), b.mf);
  a.free();
  EXPECT_EQ(a.mf, nullptr);
  EXPECT_EQ(a.f, nullptr);
  EXPECT_TRUE(vork_registry.field_exists("mean_u"));
  EXPECT_FATAL(a.init(box.u), "Field with name mean_u is already registered");
}

}  // namespace
}  // namespace vork
