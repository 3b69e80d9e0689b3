// The vector-machine compute backend against the CPU one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "gs/bcknd/sx/gs_sx.hpp"
#include "gs/gs_cpu.hpp"
#include "gs_list_fixture.hpp"

namespace vork {
namespace {

using test::gs_list_t;

// A valid list: `heads` points with 1 to 6 entries each, then `tails` facet points (two
// entries each for pairs, one for singles); entries name distinct field indices of u.
gs_list_t random_list(std::mt19937& gen, int32_t heads, int32_t tails, gs_tail_t tail,
                      int32_t n) {
  gs_list_t l;
  l.tail = tail;
  for (int32_t p = 0; p < heads; ++p) {
    const int32_t len = 1 + static_cast<int32_t>(gen() % 6);
    l.run_off.push_back(l.count());
    l.run_len.push_back(len);
    for (int32_t j = 0; j < len; ++j) l.points.push_back(p);
  }
  l.tail_start = l.count();
  for (int32_t p = heads; p < heads + tails; ++p) {
    l.points.push_back(p);
    if (tail == gs_tail_t::pairs) l.points.push_back(p);
  }
  std::vector<int32_t> perm(static_cast<size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), gen);
  l.indices.assign(perm.begin(), perm.begin() + l.count());
  return l;
}

TEST(GsSx, EqualsCpuOnRandomLists) {
  std::mt19937 gen(2024);
  std::uniform_real_distribution<double> dist(-2.0, 2.0);
  for (int trial = 0; trial < 40; ++trial) {
    const int32_t heads = static_cast<int32_t>(gen() % 30);
    const int32_t tails = static_cast<int32_t>(gen() % 20);
    const gs_tail_t tail = trial % 2 == 0 ? gs_tail_t::pairs : gs_tail_t::singles;
    const int32_t n = 6 * heads + 2 * tails + 5;
    const gs_list_t l = random_list(gen, heads, tails, tail, n);
    std::vector<double> u(static_cast<size_t>(n));
    for (double& x : u) x = trial % 5 == 4 ? std::floor(dist(gen)) * 0.0 : dist(gen);
    const bool shared = tail == gs_tail_t::singles;
    for (int32_t op = GS_OP_ADD; op <= GS_OP_MAX; ++op) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " op " + std::to_string(op));
      gs_cpu_t cpu;
      gs_sx_t sx;
      sx.init(shared ? 0 : l.count(), shared ? l.count() : 0, l.run_count(), 0);
      std::vector<double> vc(static_cast<size_t>(l.count())), vs = vc;
      l.gather(cpu, vc.data(), u, op, shared);
      l.gather(sx, vs.data(), u, op, shared);
      const int32_t npoints = heads + tails;
      for (int32_t p = 0; p < npoints; ++p) EXPECT_EQ(vs[p], vc[p]) << "point " << p;
      std::vector<double> uc = u, us = u;
      l.scatter(cpu, vc.data(), uc, shared);
      l.scatter(sx, vs.data(), us, shared);
      EXPECT_EQ(us, uc);  // compared as values: -0 equals 0
    }
  }
}

TEST(GsSx, TailFromEntryZeroAndStartValues) {
  gs_sx_t sx;
  sx.init(4, 4, 0, 0);
  const std::vector<double> u = {3, 5, -1, 2};
  gs_list_t pairs;  // tail start 0 as pairs
  pairs.points = {0, 0, 1, 1};
  pairs.indices = {0, 1, 2, 3};
  std::vector<double> v(4, 99);
  pairs.gather(sx, v.data(), u, GS_OP_ADD);
  // Slots above the number of points hold the start value after a gather.
  EXPECT_EQ(v, (std::vector<double>{8, 1, 0, 0}));
  pairs.gather(sx, v.data(), u, GS_OP_MIN);
  EXPECT_EQ(v, (std::vector<double>{3, -1, gs_sx::gs_sx_huge, gs_sx::gs_sx_huge}));

  gs_list_t singles;  // tail start 0 as singles
  singles.points = {0, 1, 2, 3};
  singles.indices = {3, 2, 1, 0};
  singles.tail = gs_tail_t::singles;
  singles.gather(sx, v.data(), u, GS_OP_MUL, true);
  EXPECT_EQ(v, (std::vector<double>{2, -1, 5, 3}));
  std::vector<double> w = u;
  singles.scatter(sx, v.data(), w, true);
  EXPECT_EQ(w, u);
}

TEST(GsSx, UnknownOperationAndEmptyListChangeNothing) {
  gs_sx_t sx;
  sx.init(3, 0, 1, 0);
  const gs_list_t l = test::gs_run_of_three();
  std::vector<double> u = {1, 2, 4};
  for (int32_t op : {0, 5}) {
    std::vector<double> v = {-1, -2, -3};
    l.gather(sx, v.data(), u, op);
    EXPECT_EQ(v, (std::vector<double>{-1, -2, -3}));
    EXPECT_EQ(u, (std::vector<double>{1, 2, 4}));
  }
  gs_list_t empty;
  double v = 42;
  empty.gather(sx, &v, u, GS_OP_MAX);
  empty.scatter(sx, &v, u);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(u, (std::vector<double>{1, 2, 4}));
}

// The start values are the largest finite doubles, not infinities: a minimum over +inf
// keeps 1.7976931348623157e308 where the CPU kernels give +inf, and likewise for -inf.
TEST(GsSx, InfinitiesMeetTheFiniteStartValues) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const gs_list_t l = test::gs_run_of_three();
  struct row {
    int32_t op;
    double u, sx, cpu;
  };
  const row rows[] = {{GS_OP_MIN, inf, 1.7976931348623157e308, inf},
                      {GS_OP_MAX, -inf, -1.7976931348623157e308, -inf}};
  for (const row& r : rows) {
    gs_sx_t sx;
    sx.init(3, 0, 1, 0);
    gs_cpu_t cpu;
    const std::vector<double> u(3, r.u);
    std::vector<double> vs(3), vc(3);  // the value buffer holds one slot per entry
    l.gather(sx, vs.data(), u, r.op);
    l.gather(cpu, vc.data(), u, r.op);
    EXPECT_EQ(vs[0], r.sx);
    EXPECT_EQ(vc[0], r.cpu);
  }
}

TEST(GsSx, InitAndFreeLifeCycle) {
  gs_sx_t sx;
  sx.free();  // never initialised
  sx.init(5, 2, 3, 1);
  EXPECT_EQ(sx.local_work.size(), 5u);
  EXPECT_EQ(sx.shared_work.size(), 2u);
  EXPECT_EQ(sx.local_count, 5);
  EXPECT_EQ(sx.shared_count, 2);
  sx.init(1, 7, 0, 0);  // a second init replaces the first
  EXPECT_EQ(sx.local_work.size(), 1u);
  EXPECT_EQ(sx.shared_work.size(), 7u);
  sx.free();
  sx.free();
  EXPECT_EQ(sx.local_work.data(), nullptr);
  EXPECT_EQ(sx.shared_work.data(), nullptr);
  EXPECT_EQ(sx.local_count, 0);
  EXPECT_EQ(sx.shared_count, 0);
}

}  // namespace
}  // namespace vork
