// The CPU compute backend on hand-made lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gs/gs_cpu.hpp"
#include "gs_list_fixture.hpp"
#include "support/fatal.hpp"

namespace vork {
namespace {

using test::gs_list_t;

constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();

// Point 0: a run of three (u 1, 2, 4); point 1: a run of one (u 9); point 2: a pair (u 3, 5).
// u[6..9] are named by no entry.
gs_list_t mixed_list() {
  gs_list_t l;
  l.points = {0, 0, 0, 1, 2, 2};
  l.indices = {2, 0, 1, 3, 5, 4};
  l.run_len = {3, 1};
  l.run_off = {0, 3};
  l.tail_start = 4;
  l.tail = gs_tail_t::pairs;
  return l;
}

TEST(GsCpu, GatherAndScatterRunsAndPairs) {
  struct row {
    int32_t op;
    double run3, pair;
  };
  const row rows[] = {{GS_OP_ADD, 7, 8}, {GS_OP_MUL, 8, 15}, {GS_OP_MIN, 1, 3}, {GS_OP_MAX, 4, 5}};
  const gs_list_t l = mixed_list();
  for (const row& r : rows) {
    SCOPED_TRACE("op " + std::to_string(r.op));
    gs_cpu_t cpu;
    std::vector<double> u = {2, 4, 1, 9, 5, 3, -1, -2, -3, -4};
    std::vector<double> values(6, nan_v);
    l.gather(cpu, values.data(), u, r.op);
    EXPECT_EQ(values[0], r.run3);
    EXPECT_EQ(values[1], 9);
    EXPECT_EQ(values[2], r.pair);
    for (int i = 3; i < 6; ++i) EXPECT_TRUE(std::isnan(values[i]));  // unwritten slots
    l.scatter(cpu, values.data(), u);
    const std::vector<double> expected = {r.run3, r.run3, r.run3, 9, r.pair, r.pair, -1, -2, -3, -4};
    EXPECT_EQ(u, expected);
  }
}

TEST(GsCpu, SinglesRunlessListsAndEmptyLists) {
  gs_cpu_t cpu;
  // Singles from entry 0: copied, then written back unchanged.
  gs_list_t singles;
  singles.points = {0, 1, 2};
  singles.indices = {4, 0, 2};
  singles.tail = gs_tail_t::singles;
  std::vector<double> u = {1.5, -7, 0.25, 8, -0.0};
  const std::vector<double> u0 = u;
  std::vector<double> values(3, nan_v);
  singles.gather(cpu, values.data(), u, GS_OP_MUL);
  EXPECT_EQ(values, (std::vector<double>{-0.0, 1.5, 0.25}));
  EXPECT_TRUE(std::signbit(values[0]));
  singles.scatter(cpu, values.data(), u);
  EXPECT_EQ(u, u0);

  // Pairs without runs: the scatter writes entry by entry from entry 0.
  gs_list_t pairs;
  pairs.points = {0, 0, 1, 1};
  pairs.indices = {0, 3, 1, 2};
  const std::vector<double> pv = {10, 20};
  std::vector<double> w = {0, 0, 0, 0, 77};
  pairs.scatter(cpu, pv.data(), w);
  EXPECT_EQ(w, (std::vector<double>{10, 20, 20, 10, 77}));

  // count 0 touches neither u nor values, also with garbage run pointers.
  gs_list_t empty;
  std::vector<double> uu = {3, 4};
  double v = 42;
  empty.gather(cpu, &v, uu, GS_OP_ADD);
  empty.scatter(cpu, &v, uu);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(uu, (std::vector<double>{3, 4}));
}

TEST(GsCpu, SumOverPointsHeldOnceLeavesUUnchanged) {
  gs_list_t l;  // runs of one, then singles
  l.points = {0, 1, 2, 3, 4};
  l.indices = {3, 1, 4, 0, 2};
  l.run_len = {1, 1, 1};
  l.run_off = {0, 1, 2};
  l.tail_start = 3;
  l.tail = gs_tail_t::singles;
  gs_cpu_t cpu;
  std::vector<double> u = {0.1, -2.5e300, 3.75, -0.0, 1e-310};
  const std::vector<double> u0 = u;
  std::vector<double> values(5);
  l.gather(cpu, values.data(), u, GS_OP_ADD);
  l.scatter(cpu, values.data(), u);
  for (size_t i = 0; i < u.size(); ++i) {
    EXPECT_EQ(u[i], u0[i]);
    EXPECT_EQ(std::signbit(u[i]), std::signbit(u0[i]));
  }
}

// A run combines in entry order, acc = u[entry] (+) acc: (1e16 + 1) - 1e16 is 0, not 1.
// Min and max keep the accumulated value unless the entry is strictly smaller (larger), so
// a NaN survives only as a run's first entry.
TEST(GsCpu, CombineOrderAndNaN) {
  const gs_list_t run3 = test::gs_run_of_three();
  gs_cpu_t cpu;
  double v = 0;
  run3.gather(cpu, &v, {1e16, 1, -1e16}, GS_OP_ADD);
  EXPECT_EQ(v, 0.0);
  run3.gather(cpu, &v, {nan_v, 1, 2}, GS_OP_MIN);
  EXPECT_TRUE(std::isnan(v));
  run3.gather(cpu, &v, {1, nan_v, 2}, GS_OP_MIN);
  EXPECT_EQ(v, 1);
  run3.gather(cpu, &v, {1, nan_v, 2}, GS_OP_MAX);
  EXPECT_EQ(v, 2);
}

TEST(GsCpu, UnknownOperationStops) {
  const gs_list_t l = mixed_list();
  gs_cpu_t cpu;
  std::vector<double> u(10, 1.0), values(6);
  for (int32_t op : {0, 5, -1}) {
    EXPECT_FATAL(l.gather(cpu, values.data(), u, op), "Unknown operation in gs_gather_cpu");
  }
}

}  // namespace
}  // namespace vork
