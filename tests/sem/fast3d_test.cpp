/*
 * Checks the one-dimensional spectral-element kernels: differentiation weights, interpolation
 * matrices and the per-order operator set that semhat fills. Expected values come from small cases
 * worked by hand, from polynomials that the formulas must reproduce, or from a second routine such
 * as dgll. Matrices are flat and column-major, so entry (i, j) of a matrix with r rows sits at i +
 * r * j. Several output buffers are prefilled with 7, so an entry that was left unwritten, or
 * written when it should not be, shows up in the comparison.
 */
#include "sem/fast3d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sem/speclib.hpp"

using namespace vork;

TEST(Fast3d, FdWeightsOnThreeNodes) {
  const double x[3] = {-1, 0, 1};
  std::vector<double> c(9, 7.0);
  fd_weights_full(0.0, x, 2, 2, c.data());
  // Three blocks of three, one per derivative order: value, first, second. At 0 they are the
  // central differences for unit spacing, (-0.5, 0, 0.5) and (1, -2, 1).
  const std::vector<double> want = {0, 1, 0, -0.5, 0, 0.5, 1, -2, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(c[i], want[i], 1e-15) << i;

  // At a node the value weights are exactly that node's indicator.
  for (int j = 0; j < 3; ++j) {
    fd_weights_full(x[j], x, 2, 1, c.data());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c[i], i == j ? 1.0 : 0.0) << j << " " << i;
  }

  // One node: value 1, every derivative 0 (all m + 1 entries written).
  std::vector<double> c1(4, 7.0);
  // x + 1 makes the middle node, 0, the only node. A constant through one node has value 1
  // everywhere, so the evaluation point 0.3 does not matter.
  fd_weights_full(0.3, x + 1, 0, 3, c1.data());
  EXPECT_EQ(c1, (std::vector<double>{1, 0, 0, 0}));
}

TEST(Fast3d, FdWeightsReproducePolynomials) {
  // Unordered, unevenly spaced nodes; weights at 0.3 for the value and two derivatives.
  const std::vector<double> x = {0.9, -1.0, 0.1, -0.45, 0.6, -0.8};
  const int n = static_cast<int>(x.size()) - 1;
  const int m = 2;
  std::vector<double> c((n + 1) * (m + 1));
  const double xx = 0.3;
  fd_weights_full(xx, x.data(), n, m, c.data());
  // Six nodes determine polynomials up to degree 5, so the weights must be exact for each degree
  // tried here, apart from rounding.
  for (int deg = 0; deg <= n; ++deg) {
    double v = 0, d1 = 0, d2 = 0;
    for (int j = 0; j <= n; ++j) {
      const double p = std::pow(x[j], deg);
      v += c[j] * p;
      d1 += c[j + (n + 1)] * p;
      d2 += c[j + 2 * (n + 1)] * p;
    }
    EXPECT_NEAR(v, std::pow(xx, deg), 1e-13) << deg;
    // For degree 0 the power is 0.3 to the -1, which is finite, and the factor 0 cancels it. An
    // evaluation point of 0 would give 0 * inf, a NaN.
    EXPECT_NEAR(d1, deg * std::pow(xx, deg - 1), 1e-12) << deg;
    EXPECT_NEAR(d2, deg * (deg - 1) * std::pow(xx, deg - 2), 1e-11) << deg;
  }
}

TEST(Fast3d, BuildInterpMatrix) {
  const int n = 6;
  std::vector<double> z(n), w(n), jh(n * n), jht(n * n);
  zwgll(z.data(), w.data(), n);
  // With the targets equal to the nodes, derivative order 0 must give the identity, since each
  // basis polynomial is 1 at its own node and 0 at the others.
  build_interp_matrix(jh.data(), jht.data(), z.data(), z.data(), n, n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) EXPECT_NEAR(jh[i + n * j], i == j ? 1.0 : 0.0, 1e-14);

  // First derivative on GLL points equals dgll; non-square target set fills the transpose.
  std::vector<double> d(n * n), dt(n * n);
  dgll(d.data(), dt.data(), z.data(), n, n);
  build_interp_matrix(jh.data(), jht.data(), z.data(), z.data(), n, n, 1);
  for (int k = 0; k < n * n; ++k) EXPECT_NEAR(jh[k], d[k], 1e-12);
  const std::vector<double> t = {-0.2, 0.5, 0.99};
  std::vector<double> j2(3 * n), j2t(n * 3);
  build_interp_matrix(j2.data(), j2t.data(), t.data(), z.data(), 3, n, 1);
  // j2 has 3 rows and j2t has n, so a swapped stride would show here, while the square cases above
  // could hide it.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < n; ++j) EXPECT_EQ(j2t[j + n * i], j2[i + 3 * j]);
}

TEST(Fast3d, SemhatOrderTwo) {
  const int n = 2, np = 3;
  std::vector<double> a(9), b(3), c(9), d(9), z(3), dint(3), jint(3), bg(1), zg(1), dg(3), jg(3),
      w(2 * np);
  semhat(a.data(), b.data(), c.data(), d.data(), z.data(), dint.data(), jint.data(), bg.data(),
         zg.data(), dg.data(), jg.data(), n, w.data());
  const std::vector<double> zw = {-1, 0, 1}, bw = {1.0 / 3, 4.0 / 3, 1.0 / 3};
  const double dw[3][3] = {{-1.5, 2, -0.5}, {-0.5, 0, 0.5}, {0.5, -2, 1.5}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(z[i], zw[i], 1e-15);
    EXPECT_NEAR(b[i], bw[i], 1e-15);
    double row = 0;
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(d[i + 3 * j], dw[i][j], 1e-15);
      // Compared exactly, so a and its mirror entry must agree to the last bit, not merely to
      // rounding.
      EXPECT_EQ(a[i + 3 * j], a[j + 3 * i]);
      EXPECT_EQ(c[i + 3 * j], d[i + 3 * j] * b[i]);
      row += a[i + 3 * j];
    }
    // Each row of a sums to zero because the derivative of a constant is zero.
    EXPECT_NEAR(row, 0.0, 1e-14);
    // Order 2 has a single interior node, so its interior polynomial is the constant 1 with
    // derivative 0 at all three points.
    EXPECT_EQ(jint[i], 1.0);
    EXPECT_EQ(dint[i], 0.0);
  }
  // The 1-D Laplacian of order 2 by hand: a = d^T B d.
  EXPECT_NEAR(a[0], 7.0 / 6, 1e-14);
  EXPECT_NEAR(a[1 + 3 * 1], 16.0 / 6, 1e-14);
  EXPECT_NEAR(zg[0], 0.0, 1e-16);
  EXPECT_NEAR(bg[0], 2.0, 1e-15);
  // GLL interpolants at the Gauss point 0: values (0, 1, 0), derivatives row 2 of d.
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(jg[j], j == 1 ? 1.0 : 0.0, 1e-15);
    EXPECT_NEAR(dg[j], dw[1][j], 1e-15);
  }
}

TEST(Fast3d, SemhatHigherOrderAndOrderOne) {
  const int n = 5, np = 6, ni = 4;
  std::vector<double> a(np * np), b(np), c(np * np), d(np * np), z(np), dint(np * ni),
      jint(np * ni), bg(ni), zg(ni), dg(ni * np), jg(ni * np), w(2 * np);
  semhat(a.data(), b.data(), c.data(), d.data(), z.data(), dint.data(), jint.data(), bg.data(),
         zg.data(), dg.data(), jg.data(), n, w.data());
  // Interior polynomials are 1 at their own interior node; interpolants at the Gauss points
  // sum to 1 and their derivatives to 0.
  for (int j = 0; j < ni; ++j)
    for (int i = 1; i < n; ++i) EXPECT_NEAR(jint[i + np * j], i - 1 == j ? 1.0 : 0.0, 1e-14);
  for (int i = 0; i < ni; ++i) {
    double sv = 0, sd = 0;
    for (int j = 0; j < np; ++j) {
      sv += jg[i + ni * j];
      sd += dg[i + ni * j];
    }
    EXPECT_NEAR(sv, 1.0, 1e-14);
    EXPECT_NEAR(sd, 0.0, 1e-12);
  }

  // Order 1: only z, b, d are written.
  std::vector<double> a1(4, 7), b1(2), c1(4, 7), d1(4), z1(2), ji(2, 7), di(2, 7), bg1(1, 7),
      zg1(1, 7), dg1(2, 7), jg1(2, 7), w1(4);
  semhat(a1.data(), b1.data(), c1.data(), d1.data(), z1.data(), di.data(), ji.data(), bg1.data(),
         zg1.data(), dg1.data(), jg1.data(), 1, w1.data());
  EXPECT_EQ(z1, (std::vector<double>{-1, 1}));
  EXPECT_EQ(b1, (std::vector<double>{1, 1}));
  // Column-major: both rows are (-0.5, 0.5), the slope between two points that lie 2 apart.
  EXPECT_EQ(d1, (std::vector<double>{-0.5, -0.5, 0.5, 0.5}));
  for (const auto* v : {&a1, &c1, &ji, &di, &bg1, &zg1, &dg1, &jg1})
    for (double x : *v) EXPECT_EQ(x, 7.0);
}
