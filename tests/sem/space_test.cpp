/*
 * Checks the tables that space_t builds from a quadrature rule and its point counts: points,
 * weights, derivative matrices, inverse spacings and Legendre transforms. Small spaces are
 * compared with values worked out by hand, larger ones through identities such as inverse times
 * matrix. Matrices are read column-major, entry (i, j) at i + n * j, and the points as three
 * blocks, one per direction. The remaining tests cover refused shapes and rules, repeated init and
 * free, and equality.
 */
#include "sem/space.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/fatal.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

// The size check comes first and leaves the helper on a mismatch, so the loop cannot read past the
// shorter vector. A tolerance of 0 demands equal values.
void expect_near(const vec& got, const vec& want, double tol, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " " << i;
}

// Row i of a column-major n x n matrix.
vec row(const vec& m, int n, int i) {
  vec r(n);
  // With n = 3, row 1 gathers entries 1, 4 and 7.
  for (int j = 0; j < n; ++j) r[j] = m[i + n * j];
  return r;
}

// Built independently of the space, so it can check the stored _t tables.
vec transpose(const vec& m, int n) {
  vec t(m.size());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) t[j + n * i] = m[i + n * j];
  return t;
}

}  // namespace

TEST(Space, LinearGllTables) {
  space_t s;
  s.init(GLL, 2, 2, 2);
  EXPECT_EQ(s.qtype, GLL);
  EXPECT_EQ(s.lz, 2);
  EXPECT_EQ(s.lxy, 4);
  EXPECT_EQ(s.lyz, 4);
  EXPECT_EQ(s.lxz, 4);
  EXPECT_EQ(s.lxyz, 8);
  // Three blocks of two points, for x, y and z in turn.
  expect_near(s.points, {-1, 1, -1, 1, -1, 1}, 1e-15, "points");
  for (const vec* w : {&s.weight_x, &s.weight_y, &s.weight_z}) expect_near(*w, {1, 1}, 1e-15, "w");
  // A linear function on [-1, 1] has slope (f1 - f0) / 2 at both points, which gives the same row
  // twice.
  for (const vec* d : {&s.deriv_x, &s.deriv_y, &s.deriv_z})
    for (int i = 0; i < 2; ++i) expect_near(row(*d, 2, i), {-0.5, 0.5}, 1e-15, "deriv");
  expect_near(s.deriv_x_t, transpose(s.deriv_x, 2), 0.0, "deriv_x_t");
  // The two points are 2 apart, hence 1 / 2.
  for (const vec* h : {&s.inv_spacing_x, &s.inv_spacing_y, &s.inv_spacing_z})
    expect_near(*h, {0.5, 0.5}, 1e-15, "inv_spacing");
  // Row i holds L_0 = 1 and L_1 = x at point i, so x = -1 gives {1, -1}.
  expect_near(row(s.legendre_vdm, 2, 0), {1, -1}, 1e-15, "vdm row 0");
  expect_near(row(s.legendre_vdm, 2, 1), {1, 1}, 1e-15, "vdm row 1");
  // The inverse turns nodal values into coefficients: the mean (f0 + f1) / 2 first, then the half
  // difference (f1 - f0) / 2.
  expect_near(row(s.legendre_vdm_inv, 2, 0), {0.5, 0.5}, 1e-15, "vdm_inv row 0");
  expect_near(row(s.legendre_vdm_inv, 2, 1), {-0.5, 0.5}, 1e-15, "vdm_inv row 1");
  EXPECT_EQ(s.legendre_vdm_t, transpose(s.legendre_vdm, 2));
  EXPECT_EQ(s.legendre_vdm_inv_t, transpose(s.legendre_vdm_inv, 2));
  // Allocated and left unused: it holds zeros, not whatever memory held before.
  EXPECT_EQ(s.weight_diag, vec(4, 0.0));
  EXPECT_EQ(s.points_d, nullptr);
  EXPECT_EQ(s.weight_diag_d, nullptr);
}

TEST(Space, QuadraticGllTables) {
  space_t s;
  s.init(GLL, 3, 3, 3);
  for (int d = 0; d < 3; ++d)
    expect_near(vec(s.points.begin() + 3 * d, s.points.begin() + 3 * d + 3), {-1, 0, 1}, 1e-15,
                "points");
  expect_near(s.weight_z, {1.0 / 3, 4.0 / 3, 1.0 / 3}, 1e-15, "weights");
  expect_near(s.inv_spacing_y, {1, 1, 1}, 1e-15, "inv_spacing");
  // The centre node takes the middle weight three times, (4/3)^3 = 64/27. The next one is on the
  // edge in x and z, so it gets 1/3 * 4/3 * 1/3 = 4/27.
  EXPECT_NEAR(s.weight3[1 + 3 * (1 + 3 * 1)], 64.0 / 27, 1e-14);
  EXPECT_NEAR(s.weight3[0 + 3 * (1 + 3 * 2)], 4.0 / 27, 1e-15);
}

TEST(Space, GaussLegendreTables) {
  space_t s;
  s.init(GL, 3, 3, 3);
  // The outer three-point Gauss node, sqrt(3/5).
  const double p = 0.7745966692414834;
  for (int d = 0; d < 3; ++d)
    expect_near(vec(s.points.begin() + 3 * d, s.points.begin() + 3 * d + 3), {-p, 0, p}, 1e-15,
                "points");
  expect_near(s.weight_x, {5.0 / 9, 8.0 / 9, 5.0 / 9}, 1e-15, "weights");
  // The derivative matrix is exact on x^2 (degree 2 on three points) in every direction.
  for (const vec* d : {&s.deriv_x, &s.deriv_y, &s.deriv_z}) {
    for (int i = 0; i < 3; ++i) {
      double v = 0;
      // Applies row i to the values x_j^2. The first block of points serves all three matrices
      // because the directions share one rule.
      for (int j = 0; j < 3; ++j) v += (*d)[i + 3 * j] * s.points[j] * s.points[j];
      EXPECT_NEAR(v, 2 * s.points[i], 1e-14) << i;
    }
  }
  expect_near(s.deriv_y_t, transpose(s.deriv_y, 3), 0.0, "deriv_y_t");
  // Spacings from the Gauss points themselves.
  expect_near(s.inv_spacing_x, {1 / p, 1 / p, 1 / p}, 1e-14, "inv_spacing");
}

TEST(Space, TwoDimensionalSpace) {
  // Leaving out the third count must give the same space as passing 1 for it.
  space_t a, b;
  a.init(GLL, 5, 5);
  b.init(GLL, 5, 5, 1);
  for (const space_t* s : {&a, &b}) {
    EXPECT_EQ(s->lz, 1);
    EXPECT_EQ(s->lxyz, 25);
    EXPECT_EQ(s->lxz, 5);
    // The z block still has lx entries, from offset 10 on, all zero.
    expect_near(vec(s->points.begin() + 10, s->points.end()), vec(5, 0.0), 0.0, "points z");
    // A weight of 1 leaves products unchanged, so the 3-D weights reduce to weight_x times
    // weight_y, while the zero derivative removes z terms.
    EXPECT_EQ(s->weight_z, vec{1.0});
    EXPECT_EQ(s->deriv_z, vec{0.0});
    EXPECT_EQ(s->deriv_z_t, vec{0.0});
    EXPECT_EQ(s->inv_spacing_z, vec{0.0});
    EXPECT_EQ(s->weight3.size(), 25u);
    // Entry 7 is i = 2, j = 1, since 7 = 2 + 5 * 1.
    EXPECT_NEAR(s->weight3[7], s->weight_x[2] * s->weight_y[1], 1e-16);
  }
  EXPECT_EQ(a.points, b.points);
  EXPECT_EQ(a.deriv_y, b.deriv_y);
  EXPECT_EQ(a.weight3, b.weight3);
}

TEST(Space, SinglePointDirectionHasZeroSpacing) {
  // One Gauss point per direction: no neighbour to measure a spacing against.
  space_t s;
  // The one-point Gauss rule sits at 0 with weight 2, the length of the interval.
  s.init(GL, 1, 1);
  EXPECT_EQ(s.lxyz, 1);
  EXPECT_EQ(s.points[0], 0.0);
  EXPECT_EQ(s.weight_x, vec{2.0});
  EXPECT_EQ(s.inv_spacing_x, vec{0.0});
  EXPECT_EQ(s.inv_spacing_y, vec{0.0});
  EXPECT_EQ(s.deriv_x, vec{0.0});
  EXPECT_EQ(s.legendre_vdm_inv, vec{1.0});
}

TEST(Space, BadShapesAndRules) {
  space_t s;
  // Unequal counts are refused in the two-count form too; the next two lines break the equality in
  // z and in x.
  EXPECT_FATAL(s.init(GLL, 5, 4), "Unsupported polynomial dimension");
  EXPECT_FATAL(s.init(GLL, 5, 5, 4), "Unsupported polynomial dimension");
  EXPECT_FATAL(s.init(GLL, 4, 5, 5), "Unsupported polynomial dimension");
  EXPECT_FATAL(s.init(2, 4, 4, 4), "Invalid quadrature rule");
  EXPECT_FATAL(s.init(-1, 4, 4), "Invalid quadrature rule");
  // Too few points: the quadrature's own report, also for counts below zero.
  EXPECT_FATAL(s.init(GLL, 1, 1), "*** ERROR ***");
  // Equal negative counts pass the shape check, so it is the quadrature that has to stop them.
  EXPECT_FATAL(s.init(GLL, -3, -3, -3), "*** ERROR ***");
  EXPECT_FATAL(s.init(GL, 0, 0), "*** ERROR ***");
  // One more than the 84 points that the bounded quadrature accepts.
  EXPECT_FATAL(s.init(GLL, 85, 85, 85), "*** ERROR ***");
  // Freeing after a series of failed inits must leave the tables empty.
  s.free();
  EXPECT_TRUE(s.points.empty());
}

TEST(Space, LegendreInverseForEveryOrder) {
  for (int32_t t : {GLL, GL}) {
    for (int n = 2; n <= 20; ++n) {
      space_t s;
      s.init(t, n, n, n);
      // Keeps the largest deviation of inverse times matrix from the unit matrix, so each rule and
      // order gives a single check.
      double worst = 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          double v = 0;
          for (int k = 0; k < n; ++k) v += s.legendre_vdm_inv[i + n * k] * s.legendre_vdm[k + n * j];
          worst = std::fmax(worst, std::fabs(v - (i == j ? 1.0 : 0.0)));
        }
      EXPECT_LT(worst, 1e-12) << t << " " << n;
      // Row i of the transform is L_0 .. L_(n-1) at point i: L_1(x) = x.
      EXPECT_EQ(s.legendre_vdm[n - 1 + n * 1], s.points[n - 1]);
    }
  }
}

TEST(Space, LifeCycleAndEquality) {
  space_t fresh;
  // Freeing a space that was never set up, and freeing it twice, must do nothing.
  fresh.free();
  fresh.free();
  EXPECT_TRUE(fresh.points.empty());
  EXPECT_EQ(fresh.lx, 0);

  space_t once, twice;
  once.init(GLL, 6, 6, 6);
  // The second init goes from a flat Gauss space to a larger 3-D one and must leave no trace of
  // the first: its tables equal those of a space set up once.
  twice.init(GL, 4, 4);
  twice.init(GLL, 6, 6, 6);
  EXPECT_EQ(once.points, twice.points);
  EXPECT_EQ(once.weight3, twice.weight3);
  EXPECT_EQ(once.deriv_x, twice.deriv_x);
  EXPECT_EQ(once.inv_spacing_z, twice.inv_spacing_z);
  EXPECT_EQ(once.legendre_vdm_inv, twice.legendre_vdm_inv);
  EXPECT_EQ(once.legendre_vdm_inv_t, twice.legendre_vdm_inv_t);
  EXPECT_EQ(twice.lxyz, 216);

  // Freeing keeps the counts and the type.
  twice.free();
  EXPECT_TRUE(twice.weight3.empty());
  EXPECT_EQ(twice.lx, 6);
  EXPECT_EQ(twice.qtype, GLL);

  space_t gl, gll, other;
  gl.init(GL, 5, 5, 5);
  gll.init(GLL, 5, 5, 5);
  other.init(GLL, 6, 6, 6);
  // Equality looks past the quadrature rule: Gauss and Gauss-Lobatto spaces with the same counts
  // compare equal, and different counts do not.
  EXPECT_TRUE(gl == gll);
  EXPECT_FALSE(gl != gll);
  EXPECT_TRUE(gll != other);
  EXPECT_FALSE(gll == other);
}
