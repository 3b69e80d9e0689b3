/*
 * Exercises the point type's setters, tolerant comparisons, arithmetic and distance on hand-picked
 * values. The comparison tests walk tables whose rows hold two points and the expected answer, so
 * a new case is one more row. Differences are chosen around 2^-52, the threshold that separates
 * equal from unequal coordinates. Results are compared exactly, without a tolerance of their own.
 */
#include "mesh/point.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

using namespace vork;

namespace {
// Compares representations, so unlike == it tells 0.0 from -0.0 and matches a NaN with an
// identical NaN.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

TEST(Point, DefaultAndInitialisers) {
  static_assert(std::is_trivially_copyable_v<point_t>);
  point_t d;
  EXPECT_EQ(d.id(), -1);
  EXPECT_EQ(d.x, (std::array<double, 3>{0.0, 0.0, 0.0}));

  point_t p;
  p.init_xyz(1.0, 2.0, 3.0, 7);
  EXPECT_EQ(p.id(), 7);
  EXPECT_EQ(p.x, (std::array<double, 3>{1.0, 2.0, 3.0}));
  p.init_xyz(4.0, 5.0, 6.0);  // an absent id resets it
  EXPECT_EQ(p.id(), -1);
  const double xyz[3] = {-1.0, -2.0, -3.0};
  p.init_array(xyz, 9);
  EXPECT_EQ(p.id(), 9);
  EXPECT_EQ(p.x, (std::array<double, 3>{-1.0, -2.0, -3.0}));
  const double other[3] = {0.5, 0.25, 0.125};
  p.assign(other);
  EXPECT_EQ(p.id(), 9);  // assign keeps the id
  EXPECT_EQ(p.x, (std::array<double, 3>{0.5, 0.25, 0.125}));
}

TEST(Point, EqualityIsAbsoluteStrictAndIgnoresIds) {
  // About 2.2e-16, the gap between 1 and the next double, so 1 + eps is exact and differs from 1
  // by exactly the threshold, which must already count as unequal.
  const double eps = 0x1p-52;
  struct row {
    point_t p, q;
    bool eq;
  };
  const row rows[] = {
      {point_t(1, 2, 3, 1), point_t(1, 2, 3, 2), true},            // ids ignored
      {point_t(1, 0, 0), point_t(1 + eps, 0, 0), false},          // exactly 2^-52 apart
      {point_t(0, 0, 0), point_t(eps, 0, 0), false},
      {point_t(0, 0, 0), point_t(0, eps, 0), false},
      {point_t(0, 0, 0), point_t(0, 0, eps), false},
      {point_t(0, 0, 0), point_t(1e-17, 0, 0), true},
      {point_t(0, 5, 0), point_t(0, 5, 1e-17), true},
      {point_t(1e6, 0, 0), point_t(1e6 + 1e-10, 0, 0), false},   // absolute, not relative
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.p.eq(r.q), r.eq);
    EXPECT_EQ(r.q.eq(r.p), r.eq);
    EXPECT_EQ(r.p.ne(r.q), !r.eq);
    EXPECT_EQ(r.p == r.q, r.eq);
    EXPECT_EQ(r.p != r.q, !r.eq);
  }
}

TEST(Point, OrderingWithTolerance) {
  struct row {
    point_t p, q;
    bool lt;
  };
  // In the sixth row 0 < 1e-17 settles the answer at x, so y is not consulted although the two x
  // values lie within the tolerance.
  const row rows[] = {
      {point_t(1, 2, 3), point_t(1, 2, 3), false},
      {point_t(0, 9, 9), point_t(1, 0, 0), true},
      {point_t(1, 0, 0), point_t(0, 9, 9), false},
      {point_t(1e-17, 1, 0), point_t(0, 2, 0), true},   // x within 2^-52: ordered by y
      {point_t(1e-17, 2, 0), point_t(0, 1, 0), false},
      {point_t(0, 2, 0), point_t(1e-17, 1, 0), true},   // the coordinate test itself is exact
      {point_t(1e-17, 1e-17, 1), point_t(0, 0, 2), true},  // x and y equal: ordered by z
      {point_t(0, 0, 2), point_t(0, 0, 1), false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.p.lt(r.q), r.lt);
    EXPECT_EQ(r.p.gt(r.q), !r.lt);
  }
  const point_t p(3, 4, 5);
  EXPECT_FALSE(p.lt(p));
  EXPECT_TRUE(p.gt(p));  // greater-or-equal
}

TEST(Point, ArithmeticGivesIdMinusOne) {
  const point_t p(1, 2, 3, 5), q(0.5, -1, 4, 6);
  const point_t s = p.add(q), d = p.sub(q), m = p.scalar_mult(2.0);
  EXPECT_EQ(s.x, (std::array<double, 3>{1.5, 1.0, 7.0}));
  EXPECT_EQ(d.x, (std::array<double, 3>{0.5, 3.0, -1.0}));
  EXPECT_EQ(m.x, (std::array<double, 3>{2.0, 4.0, 6.0}));
  // Column by column: m(i,j) at i + 3j, so column 0 is (1, 2, 3).
  const double mat[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const point_t r = p.mat_mult(mat);
  // The first coordinate is 1 + 8 + 21 = 30; reading the matrix by rows would give 1 + 4 + 9 = 14
  // instead.
  EXPECT_EQ(r.x, (std::array<double, 3>{1 * 1 + 4 * 2 + 7 * 3, 2 * 1 + 5 * 2 + 8 * 3,
                                         3 * 1 + 6 * 2 + 9 * 3}));
  for (const point_t& t : {s, d, m, r, p + q, p - q, p * 2.0}) EXPECT_EQ(t.id(), -1);
  EXPECT_EQ(p.id(), 5);
}

TEST(Point, DistanceSumsXYFirst) {
  EXPECT_EQ(point_t(0, 0, 0).dist(point_t(3, 4, 12)), 13.0);
  // (dx*dx + dy*dy) + dz*dz, rounded in that order.
  const point_t p(0.1, 0.7, 1e-9), q(0.0, 0.0, 0.0);
  // Near 0.5 the z term of 1e-18 is under half a rounding step and vanishes. Swapping the points
  // only flips signs, which squaring removes.
  const double want = std::sqrt((0.1 * 0.1 + 0.7 * 0.7) + 1e-9 * 1e-9);
  EXPECT_TRUE(same_bits(p.dist(q), want));
  EXPECT_TRUE(same_bits(q.dist(p), want));
}
