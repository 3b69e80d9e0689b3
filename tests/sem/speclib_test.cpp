/*
 * Checks the quadrature library: points and weights, Jacobi and Legendre values, Lagrange
 * interpolants, and derivative and interpolation matrices. Most matrices are tested by what they
 * do: applied to the nodal values of a polynomial the points can represent, they must return its
 * values or derivative at the targets. Each matrix comes with its transpose, compared entry by
 * entry. Leading dimensions larger than the matrix and marker values in the buffers show which
 * entries get written. The last test compares the complete error output of refused calls.
 */
#include "sem/speclib.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/utils_error.hpp"
#include "sem/fast3d.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// Largest count accepted by the bounded entries; the expected messages below spell it out as 84.
constexpr int32_t nmax = speclib_max_points;

// Runs `f`, which must stop through the fatal handler, with standard error redirected to a
// file; returns everything written there (report lines and the error framing).
struct stopped {
  // Set only when a fatal_error was caught, so a call that simply returns leaves it false.
  bool fatal = false;
  std::string message;
  std::string err;
};

// Works on file descriptor 2 itself, so it also catches text that does not go through a C++
// stream.
stopped run_stopping(const std::function<void()>& f) {
  stopped s;
  // Text already waiting in the buffer belongs to the old target and must go out before the
  // switch.
  std::fflush(stderr);
  FILE* tmp = std::tmpfile();
  // Keeps a second descriptor for the real standard error, which is needed to put it back.
  const int saved = dup(2);
  dup2(fileno(tmp), 2);
  try {
    f();
  } catch (const fatal_error& e) {
    // The exception ends here, so the steps below still restore standard error after a stop.
    s.fatal = true;
    s.message = e.message();
  }
  // Pushes the last report text into the temporary file; after the next line it would reach the
  // real standard error instead.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  // Writing left the shared file position at the end, so reading has to start over from the
  // beginning.
  std::rewind(tmp);
  // Reads in pieces of 512 bytes and appends by length, so reports may be longer than the buffer.
  char buf[512];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, tmp)) > 0) s.err.append(buf, got);
  std::fclose(tmp);
  return s;
}

// Values of p(x) = (x + s)^deg and of its derivative at the points.
std::vector<double> poly_values(const std::vector<double>& x, int deg, double s, bool deriv) {
  std::vector<double> v(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    // The derivative of a constant is set to 0 directly, which keeps pow away from the exponent
    // -1. For deg = 2 and s = 0.3, x = 0.7 gives the value 1 and the derivative 2.
    if (!deriv) v[i] = std::pow(x[i] + s, deg);
    else v[i] = deg == 0 ? 0.0 : deg * std::pow(x[i] + s, deg - 1);
  }
  return v;
}

// y = M x for an nr x nc matrix with leading dimension ld.
std::vector<double> apply(const std::vector<double>& m, int nr, int nc, int ld,
                          const std::vector<double>& x) {
  // Only the first nr entries of each column are used; the ld - nr entries of padding below them
  // are skipped.
  std::vector<double> y(nr, 0.0);
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nc; ++j) y[i] += m[i + ld * j] * x[j];
  return y;
}

// Each matrix has its own leading dimension, so ldd must be at least nr and lddt at least nc. The
// comparison is exact because the transpose should be a copy, not a second calculation.
void expect_transpose(const std::vector<double>& d, int ldd, const std::vector<double>& dt,
                      int lddt, int nr, int nc) {
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nc; ++j) EXPECT_EQ(dt[j + lddt * i], d[i + ldd * j]) << i << "," << j;
}

// A size mismatch ends the helper before any element is read.
void expect_near_all(const std::vector<double>& got, const std::vector<double>& want, double tol,
                     const std::string& what) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " at " << i;
}

// Returns the points only; the rule also needs somewhere to put the weights, which are dropped.
std::vector<double> gll(int np) {
  std::vector<double> z(np), w(np);
  zwgll(z.data(), w.data(), np);
  return z;
}

std::vector<double> gauss(int np) {
  std::vector<double> z(np), w(np);
  zw_gauss_legendre(z.data(), w.data(), np);
  return z;
}

}  // namespace

TEST(Speclib, KnownPointsAndWeights) {
  // One expected rule: the routine, its point count, and the points and weights it must give.
  struct row {
    const char* name;
    std::function<void(double*, double*, int32_t)> rule;
    int np;
    std::vector<double> z, w;
  };
  // These are sqrt(3/7), the inner point of the five-point Lobatto rule, and 1/sqrt(3), the
  // two-point Gauss node.
  const double a = 0.6546536707079771, g = 0.5773502691896257;
  const std::vector<row> rows = {
      {"zwgll", zwgll, 2, {-1, 1}, {1, 1}},
      {"zwgll", zwgll, 3, {-1, 0, 1}, {1.0 / 3, 4.0 / 3, 1.0 / 3}},
      {"zwgll", zwgll, 5, {-1, -a, 0, a, 1},
       {0.1, 0.5444444444444444, 0.7111111111111111, 0.5444444444444444, 0.1}},
      {"zw_gauss_legendre", zw_gauss_legendre, 1, {0}, {2}},
      {"zw_gauss_legendre", zw_gauss_legendre, 2, {-g, g}, {1, 1}},
  };
  for (const auto& r : rows) {
    std::vector<double> z(r.np), w(r.np);
    r.rule(z.data(), w.data(), r.np);
    expect_near_all(z, r.z, 1e-15, std::string(r.name) + " z np=" + std::to_string(r.np));
    expect_near_all(w, r.w, 1e-15, std::string(r.name) + " w np=" + std::to_string(r.np));
    // Point i mirrors point np - 1 - i with the same weight. For an odd count the middle point is
    // compared with its own negative, so it must be 0.
    for (int i = 0; i < r.np; ++i) {
      EXPECT_NEAR(z[i], -z[r.np - 1 - i], 1e-15);
      EXPECT_NEAR(w[i], w[r.np - 1 - i], 1e-15);
    }
  }
}

TEST(Speclib, RulesIntegrateMonomialsUpTo84Points) {
  const double pi = 3.141592653589793;
  // Starts at 2 because a Lobatto rule needs both end points.
  for (int np = 2; np <= nmax; ++np) {
    std::vector<double> zl(np), wl(np), zg(np), wg(np), zc(np), wc(np);
    zwgll(zl.data(), wl.data(), np);
    zw_gauss_legendre(zg.data(), wg.data(), np);
    // With alpha = beta = -0.5 the weight function is 1 / sqrt(1 - x^2), whose integral over [-1,
    // 1] is pi.
    zwglj(zc.data(), wc.data(), np, -0.5, -0.5);
    double sl = 0, sg = 0, sc = 0;
    for (int i = 0; i < np; ++i) {
      sl += wl[i];
      sg += wg[i];
      sc += wc[i];
      // The points must rise strictly; a repeated point would make the Lagrange denominators zero.
      if (i > 0) {
        EXPECT_LT(zl[i - 1], zl[i]) << np;
        EXPECT_LT(zg[i - 1], zg[i]) << np;
        EXPECT_LT(zc[i - 1], zc[i]) << np;
      }
    }
    EXPECT_NEAR(sl, 2.0, 1e-13) << np;
    EXPECT_NEAR(sg, 2.0, 1e-13) << np;
    // The Chebyshev weights carry the rounding of the long normalisation product.
    EXPECT_NEAR(sc, pi, 5e-13) << np;
    // The end points must be exactly -1 and 1, with no rounding allowed.
    EXPECT_EQ(zl.front(), -1.0);
    EXPECT_EQ(zl.back(), 1.0);
    // x^k integrates to 2 / (k + 1) for even k, 0 for odd k.
    auto check = [&](const std::vector<double>& z, const std::vector<double>& w, int kmax,
                     const char* rule) {
      // At k = 0 every power is 1, including that of a point at 0, so the sum of the weights is
      // checked once more.
      for (int k = 0; k <= kmax; ++k) {
        double s = 0;
        for (int i = 0; i < np; ++i) s += w[i] * std::pow(z[i], k);
        const double exact = k % 2 ? 0.0 : 2.0 / (k + 1);
        EXPECT_NEAR(s, exact, 2e-14) << rule << " np=" << np << " k=" << k;
      }
    };
    // A Lobatto rule spends two degrees of freedom on its fixed ends, hence 2 * np - 3 against 2 *
    // np - 1: three points are exact up to degree 3 and degree 5.
    check(zl, wl, 2 * np - 3, "GLL");
    check(zg, wg, 2 * np - 1, "GL");
  }
}

TEST(Speclib, GaussJacobiPointsAreZerosOfTheJacobiPolynomial) {
  for (double ab : {-0.5, 0.0, 0.5, 2.0}) {
    for (int np : {1, 2, 7, 30}) {
      std::vector<double> z(np), w(np);
      zwgjd(z.data(), w.data(), np, ab, ab);
      for (int i = 0; i < np; ++i) {
        double p, pd, p1, pd1, p2, pd2;
        // Evaluates the polynomial of degree np, whose zeros are the np Gauss points.
        jacobi_eval(p, pd, p1, pd1, p2, pd2, np, ab, ab, z[i]);
        // The ratio p / pd is the step Newton's method would still take, so the tolerance measures
        // an error in the point itself, whatever the size of the polynomial.
        EXPECT_NEAR(p / pd, 0.0, 1e-14) << ab << " " << np;
      }
    }
  }
  // Both tabulated Gauss-Jacobi weight sets give the integral of the weight function.
  std::vector<double> z(6), w(6);
  // The same Chebyshev weight function as above, so six weights must add up to pi.
  zwgj(z.data(), w.data(), 6, -0.5, -0.5);
  double s = 0;
  for (double v : w) s += v;
  EXPECT_NEAR(s, 3.141592653589793, 1e-14);
}

TEST(Speclib, JacobiEvalLowerDegreeOutputs) {
  // The 7s are markers: they show which of the lower-degree outputs a call writes.
  double p, pd, p1 = 7, pd1 = 7, p2 = 7, pd2 = 7;
  jacobi_eval(p, pd, p1, pd1, p2, pd2, 1, 0.0, 0.0, 0.3);
  // With alpha = beta = 0 the Jacobi polynomials are the Legendre ones, and P_1(x) = x has slope
  // 1.
  EXPECT_EQ(p, 0.3);
  EXPECT_EQ(pd, 1.0);
  EXPECT_EQ(p1, 7.0);  // not written for n < 2
  jacobi_eval(p, pd, p1, pd1, p2, pd2, 3, 0.0, 0.0, 0.3);
  // For n = 3 the outputs are degree 3, then degree 2 in p1 and pd1, then degree 1 in p2 and pd2,
  // which is x again with slope 1.
  EXPECT_DOUBLE_EQ(p, legendre_value(0.3, 3));
  EXPECT_DOUBLE_EQ(pd, legendre_deriv(0.3, 3));
  EXPECT_DOUBLE_EQ(p1, legendre_value(0.3, 2));
  EXPECT_DOUBLE_EQ(pd1, legendre_deriv(0.3, 2));
  EXPECT_DOUBLE_EQ(p2, 0.3);
  EXPECT_DOUBLE_EQ(pd2, 1.0);
  double L[5];
  legendre_poly(L, 0.3, 4);
  for (int n = 0; n <= 4; ++n) EXPECT_EQ(L[n], legendre_value(0.3, n)) << n;
  // Asking for degree 0 must write L[0] only, so the marker in L[1] has to survive.
  L[1] = 9;
  legendre_poly(L, 0.3, 0);
  EXPECT_EQ(L[0], 1.0);
  EXPECT_EQ(L[1], 9.0);
}

TEST(Speclib, GammaTableAndLagrangeValues) {
  // An argument that the table does not hold gives 1, not an interpolated value.
  EXPECT_EQ(gamma_tab(0.3), 1.0);
  // Gamma(4) = 3! = 6, and the next entry is Gamma(-1/2) = -2 * sqrt(pi).
  EXPECT_EQ(gamma_tab(4.0), 6.0);
  EXPECT_EQ(gamma_tab(-0.5), -3.5449077018110318);
  // Doubles just above 4 are 2^-50 apart, about 8.9e-16, so the sum is a neighbour of 4 and no
  // longer matches.
  EXPECT_EQ(gamma_tab(4.0 + 1e-15), 1.0);  // outside the 2^-52 match

  const int nz = 7;
  const auto z = gll(nz);
  const auto zg = gauss(nz);
  for (int i = 0; i < nz; ++i) {
    // Within 0.9e-5 of its own node the interpolant returns exactly 1 instead of dividing by a
    // tiny difference.
    EXPECT_EQ(lagrange_gll(i, z[i] + 0.9e-5, z.data(), nz), 1.0);
    EXPECT_EQ(hglj(i, z[i] - 0.9e-5, z.data(), nz, 0.0, 0.0), 1.0);
    EXPECT_EQ(lagrange_gl(i, zg[i], zg.data(), nz), 1.0);
    EXPECT_EQ(hgj(i, zg[i], zg.data(), nz, 0.0, 0.0), 1.0);
    for (int j = 0; j < nz; ++j) {
      if (j == i) continue;
      // At the other nodes the interpolant must vanish. Together with the value 1 at node i, this
      // fixes it completely.
      EXPECT_NEAR(lagrange_gll(i, z[j], z.data(), nz), 0.0, 1e-14) << i << " " << j;
      EXPECT_NEAR(hglj(i, z[j], z.data(), nz, 0.0, 0.0), 0.0, 1e-14);
      EXPECT_NEAR(lagrange_gl(i, zg[j], zg.data(), nz), 0.0, 1e-14);
      EXPECT_NEAR(hgj(i, zg[j], zg.data(), nz, 0.0, 0.0), 0.0, 1e-14);
    }
    // The Legendre and the alpha = beta = 0 Jacobi forms are one interpolant.
    EXPECT_NEAR(lagrange_gll(i, 0.123, z.data(), nz), hglj_unbounded(i, 0.123, z.data(), nz, 0, 0),
                1e-14);
    EXPECT_NEAR(lagrange_gl(i, 0.123, zg.data(), nz), hgj_unbounded(i, 0.123, zg.data(), nz, 0, 0),
                1e-14);
  }
}

TEST(Speclib, DgllOnThreePointsAndItsTwins) {
  const auto z = gll(3);
  const int nd = 4;  // leading dimension larger than the matrix
  // The fill value 99 marks entries that no routine should touch.
  std::vector<double> d(nd * 3, 99), dt(nd * 3, 99), d2(nd * 3, 99), dt2(nd * 3, 99),
      d3(9), dt3(9), d4(nd * 3, 99), dt4(nd * 3, 99);
  dgll(d.data(), dt.data(), z.data(), 3, nd);
  // Row i differentiates the parabola through the points -1, 0 and 1. At -1 it gives -1.5 f0 + 2
  // f1 - 0.5 f2, so for f = x^2 the result is -1.5 - 0.5 = -2.
  const double want[3][3] = {{-1.5, 2, -0.5}, {-0.5, 0, 0.5}, {0.5, -2, 1.5}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(d[i + nd * j], want[i][j], 1e-15);
  expect_transpose(d, nd, dt, nd, 3, 3);
  EXPECT_EQ(d[3], 99.0);  // rows past nz untouched

  dgljd(d2.data(), dt2.data(), z.data(), 3, nd, 0.0, 0.0);
  dglj(d4.data(), dt4.data(), z.data(), 3, nd, 0.0, 0.0);
  // The last argument, 1, asks for the first derivative, and passing the same points as source and
  // target gives the square matrix again.
  build_interp_matrix(d3.data(), dt3.data(), z.data(), z.data(), 3, 3, 1);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(d2[i + nd * j], want[i][j], 1e-15);
      // The bounded and the unbounded routine must give identical bits, not merely close values.
      EXPECT_EQ(d4[i + nd * j], d2[i + nd * j]);
      EXPECT_NEAR(d3[i + 3 * j], want[i][j], 1e-15);
    }
  }
  expect_transpose(d2, nd, dt2, nd, 3, 3);
  expect_transpose(d4, nd, dt4, nd, 3, 3);

  // A single point carries only constants, so the derivative is 0. The starting 5s prove that it
  // was written.
  double one = 5, onet = 5, z0 = 0.0;
  dgj(&one, &onet, &z0, 1, 1, 0.0, 0.0);
  EXPECT_EQ(one, 0.0);
  EXPECT_EQ(onet, 0.0);
  one = onet = 5;
  dgll(&one, &onet, &z0, 1, 1);
  EXPECT_EQ(one, 0.0);
  EXPECT_EQ(onet, 0.0);
}

TEST(Speclib, DerivativeMatricesDifferentiatePolynomialsExactly) {
  for (int np : {2, 3, 5, 8, 12}) {
    // The highest degree that np points represent exactly.
    const int deg = np - 1;
    // The shift gives (x + s)^deg terms of every degree up to deg, so an error that only affects
    // odd or even powers cannot hide.
    const double s = 0.3;
    const auto zl = gll(np);
    const auto zg = gauss(np);
    // Leading dimensions that differ from each other and from np, so that swapping two of them
    // spoils the result.
    const int nd = np + 2, nd1 = np + 1, nd2 = np + 3;
    const std::string at = " np=" + std::to_string(np);
    // The allowance grows with the count, from 4e-12 for two points to about 4e-9 for twelve.
    const double tol = 1e-12 * std::pow(2.0, np);

    std::vector<double> d(nd * np), dt(nd * np);
    dgll(d.data(), dt.data(), zl.data(), np, nd);
    expect_transpose(d, nd, dt, nd, np, np);
    // Nodal values go in and nodal derivatives must come out; every family below follows this
    // pattern.
    expect_near_all(apply(d, np, np, nd, poly_values(zl, deg, s, false)),
                    poly_values(zl, deg, s, true), tol, "dgll" + at);

    for (double ab : {0.0, 0.5}) {
      std::vector<double> zj(np), wj(np), zlj(np), wlj(np);
      // The points must be made with the same alpha and beta as the matrix, since its formulas
      // assume zeros of that Jacobi polynomial.
      zwgjd(zj.data(), wj.data(), np, ab, ab);
      zwgljd(zlj.data(), wlj.data(), np, ab, ab);
      dgj(d.data(), dt.data(), zj.data(), np, nd, ab, ab);
      expect_transpose(d, nd, dt, nd, np, np);
      expect_near_all(apply(d, np, np, nd, poly_values(zj, deg, s, false)),
                      poly_values(zj, deg, s, true), tol, "dgj" + at);
      // Refills d and dt, which the previous check no longer needs.
      dgljd(d.data(), dt.data(), zlj.data(), np, nd, ab, ab);
      expect_transpose(d, nd, dt, nd, np, np);
      expect_near_all(apply(d, np, np, nd, poly_values(zlj, deg, s, false)),
                      poly_values(zlj, deg, s, true), tol, "dgljd" + at);

      // Lobatto interpolants differentiated at the Gauss points of the same parameters.
      const int npg = np + 1;
      // The matrix is rectangular, one row per Gauss point, so dg needs nd2 >= npg. Its transpose
      // has np rows and needs nd1 >= np.
      std::vector<double> zgj(npg), wgj(npg), dg(nd2 * np), dgt(nd1 * npg);
      zwgjd(zgj.data(), wgj.data(), npg, ab, ab);
      dgljgj(dg.data(), dgt.data(), zlj.data(), zgj.data(), np, npg, nd1, nd2, ab, ab);
      expect_transpose(dg, nd2, dgt, nd1, npg, np);
      expect_near_all(apply(dg, npg, np, nd2, poly_values(zlj, deg, s, false)),
                      poly_values(zgj, deg, s, true), tol, "dgljgj" + at);
    }

    // GLL to Gauss: the matrix needs the interpolation matrix at the Gauss points.
    const int nzm2 = np > 2 ? np - 1 : np;
    // One Gauss point fewer than Lobatto points, except for np = 2, which keeps two.
    const auto zm2 = gauss(nzm2);
    std::vector<double> im12(nd2 * np), imt(nd1 * nzm2), dd(nd2 * np), ddt(nd1 * nzm2);
    // This must run before dgll_to_gl, which reads im12 as input.
    interp_matrix_gll(im12.data(), imt.data(), zl.data(), zm2.data(), np, nzm2, nd1, nd2);
    expect_transpose(im12, nd2, imt, nd1, nzm2, np);
    expect_near_all(apply(im12, nzm2, np, nd2, poly_values(zl, deg, s, false)),
                    poly_values(zm2, deg, s, false), tol, "interp_matrix_gll" + at);
    dgll_to_gl(dd.data(), ddt.data(), zl.data(), zm2.data(), im12.data(), np, nzm2, nd1, nd2);
    expect_transpose(dd, nd2, ddt, nd1, nzm2, np);
    if (np % 2 == 1) {
      // With an odd count both sets hold 0, where the routine's guard sets the entry to 0
      // instead of the interpolant's derivative: only the rows away from 0 are exact.
      const auto got = apply(dd, nzm2, np, nd2, poly_values(zl, deg, s, false));
      const auto want = poly_values(zm2, deg, s, true);
      for (int i = 0; i < nzm2; ++i)
        if (std::fabs(zm2[i]) > 1e-6) EXPECT_NEAR(got[i], want[i], tol) << "dgll_to_gl" << at;
    } else {
      expect_near_all(apply(dd, nzm2, np, nd2, poly_values(zl, deg, s, false)),
                      poly_values(zm2, deg, s, true), tol, "dgll_to_gl" + at);
    }

    // Interpolation from every point family to arbitrary points.
    const std::vector<double> targets = {-0.9, -0.31, 0.05, 0.77};
    // A polynomial has the same values at the targets whichever points it came from, so one
    // reference serves all families.
    const auto want = poly_values(targets, deg, s, false);
    const int nt = static_cast<int>(targets.size());
    std::vector<double> i12(nt * np), it12(np * nt);
    std::vector<double> zj(np), wj(np), zlj(np), wlj(np);
    // These are points for alpha = beta = 0.5, and the matrices built from them below pass the
    // same parameters.
    zwgj(zj.data(), wj.data(), np, 0.5, 0.5);
    zwglj(zlj.data(), wlj.data(), np, 0.5, 0.5);
    struct fam {
      const char* name;
      const std::vector<double>* z1;
      std::function<void()> build;
    };
    const std::vector<fam> fams = {
        {"gl", &zg, [&] { interp_matrix_gl(i12.data(), it12.data(), zg.data(), targets.data(), np, nt, np, nt); }},
        {"gll", &zl, [&] { interp_matrix_gll(i12.data(), it12.data(), zl.data(), targets.data(), np, nt, np, nt); }},
        {"gj", &zj, [&] { interp_matrix_gj(i12.data(), it12.data(), zj.data(), targets.data(), np, nt, np, nt, 0.5, 0.5); }},
        {"glj", &zlj, [&] { interp_matrix_glj(i12.data(), it12.data(), zlj.data(), targets.data(), np, nt, np, nt, 0.5, 0.5); }},
    };
    for (const auto& f : fams) {
      // The families share i12 and it12, so each one has to be checked before the next overwrites
      // them.
      f.build();
      expect_transpose(i12, nt, it12, np, nt, np);
      expect_near_all(apply(i12, nt, np, nt, poly_values(*f.z1, deg, s, false)), want, tol,
                      std::string("interp_matrix_") + f.name + at);
    }
  }
}

TEST(Speclib, OnePointInterpolationAndGaussDerivative) {
  // The 7s mark entries that the calls leave alone.
  std::vector<double> i12(4, 7), it12(4, 7);
  const double z1 = 0.0, z2[2] = {-0.5, 0.5};
  interp_matrix_gl(i12.data(), it12.data(), &z1, z2, 1, 2, 1, 2);
  // With a single source point, entry 0 of both matrices becomes 1 and the marked entries stay.
  EXPECT_EQ(i12, (std::vector<double>{1, 7, 7, 7}));
  EXPECT_EQ(it12, (std::vector<double>{1, 7, 7, 7}));
  double d = 5, dt = 5;
  dgll_to_gl(&d, &dt, &z1, z2, i12.data(), 1, 2, 1, 2);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(dt, 0.0);
}

TEST(Speclib, ZwgllAt84PointsWorksAndReportsBeyond) {
  // Sized one past the limit, which leaves spare room behind the 84 points used.
  std::vector<double> z(nmax + 1), w(nmax + 1), d((nmax + 1) * (nmax + 1)), dt(d.size());
  zwgll(z.data(), w.data(), nmax);
  EXPECT_EQ(z[nmax - 1], 1.0);
  dgll(d.data(), dt.data(), z.data(), nmax, nmax);
  // The corner entry of this matrix is -N(N + 1) / 4 for degree N = np - 1, so 84 points give -(84
  // * 83) / 4 = -1743.
  EXPECT_NEAR(d[0], -nmax * (nmax - 1) / 4.0, 1e-12);
}

TEST(Speclib, FailureReports) {
  // Room for nmax + 2 = 86 points, the largest count passed below.
  double z[nmax + 2], w[nmax + 2];
  // Each of these holds 86 * 86 doubles, about 59 KB, and static storage keeps them off the stack.
  static double d[(nmax + 2) * (nmax + 2)], dt[(nmax + 2) * (nmax + 2)];
  // Evenly spaced points from -1 to 1. They only need to be distinct, since the refused calls are
  // judged by their reports.
  for (int i = 0; i < nmax + 2; ++i) z[i] = -1.0 + 2.0 * i / (nmax + 1);
  const int big = nmax + 1;
  const std::string stop = " *** ERROR ***\n";
  // Builds the report for a count that is too large: the reason, the limit, the offending count
  // after its label, and then the closing error line.
  auto lines = [&](const std::string& first, const std::string& here, int n) {
    return " " + first + "\n Maximum polynomial degree is 84\n " + here + " " + std::to_string(n) +
           "\n" + stop;
  };
  // Reports without extra lines consist of this one framed message.
  auto err = [](const std::string& m) { return " *** ERROR: " + m + " ***\n"; };
  struct row {
    const char* what;
    std::function<void()> call;
    std::string err;
  };
  // Rows named "before" break two rules at once and fix which check comes first. For example, dgj
  // with no points and alpha = -1 must complain about the count, not about alpha. Wrappers are
  // pinned too: zwgll with one point reports under the name ZWGLJD, because that is where the
  // check sits.
  const std::vector<row> rows = {
      {"zwgll 85", [&] { zwgll(z, w, big); }, lines("Too large polynomial degree in ZWGLJ", "Here NP=", 85)},
      {"zwgll 1", [&] { zwgll(z, w, 1); },
       " ZWGLJD: Minimum number of Gauss-Lobatto points is 2\n ZWGLJD: alpha, beta: 0 0 1\n" + stop},
      {"dgll 85", [&] { dgll(d, dt, z, big, big); },
       " Subroutine DGLL\n Maximum polynomial degree = 84\n Polynomial degree         = 85\n" + stop},
      {"zwgj 85", [&] { zwgj(z, w, big, 0, 0); }, lines("Too large polynomial degree in ZWGJ", "Here NP=", 85)},
      {"zw_gauss_legendre 85", [&] { zw_gauss_legendre(z, w, big); },
       lines("Too large polynomial degree in ZWGJ", "Here NP=", 85)},
      {"zwgjd 0 before alpha", [&] { zwgjd(z, w, 0, -1, 0); },
       " ZWGJD: Minimum number of Gauss points is 1 0\n" + stop},
      {"zwgjd alpha", [&] { zwgjd(z, w, 3, -1, 0); }, err("ZWGJD: Alpha and Beta must be greater than -1")},
      {"zwgjd beta", [&] { zwgjd(z, w, 3, 0, -1.5); }, err("ZWGJD: Alpha and Beta must be greater than -1")},
      {"zwglj 85", [&] { zwglj(z, w, big, -1, 0); }, lines("Too large polynomial degree in ZWGLJ", "Here NP=", 85)},
      {"zwgljd 1 before alpha", [&] { zwgljd(z, w, 1, -1, 0.5); },
       " ZWGLJD: Minimum number of Gauss-Lobatto points is 2\n ZWGLJD: alpha, beta: -1 0.5 1\n" + stop},
      {"zwgljd alpha", [&] { zwgljd(z, w, 4, -1, 0); }, err("ZWGLJD: Alpha and Beta must be greater than -1")},
      {"hgj 85", [&] { hgj(0, 0.1, z, big, 0, 0); }, lines("Too large polynomial degree in HGJ", "Here NP=", 85)},
      {"hglj 85", [&] { hglj(0, 0.1, z, big, 0, 0); }, lines("Too large polynomial degree in HGLJ", "Here NP=", 85)},
      {"interp_matrix_gj 85", [&] { interp_matrix_gj(d, dt, z, z, big, 2, big, 2, 0, 0); },
       lines("Too large polynomial degree in HGJ", "Here NP=", 85)},
      {"dgj 0 before 85 and alpha", [&] { dgj(d, dt, z, 0, 1, -1, 0); }, err("DGJ: Minimum number of Gauss points is 1")},
      {"dgj 85 before alpha", [&] { dgj(d, dt, z, big, big, -1, 0); }, lines("Too large polynomial degree in DGJ", "Here Nz=", 85)},
      {"dgj alpha", [&] { dgj(d, dt, z, 3, 3, 0, -1); }, err("DGJ: Alpha and Beta must be greater than -1")},
      {"dgjd alpha", [&] { dgjd(d, dt, z, 3, 3, -2, 0); }, err("DGJD: Alpha and Beta must be greater than -1")},
      {"dglj 1 before alpha", [&] { dglj(d, dt, z, 1, 1, -1, 0); }, err("DGLJ: Minimum number of Gauss-Lobatto points is 2")},
      {"dglj 85 before alpha", [&] { dglj(d, dt, z, big, big, -1, 0); }, lines("Too large polynomial degree in DGLJ", "Here NZ=", 85)},
      {"dglj alpha", [&] { dglj(d, dt, z, 3, 3, -1, 0); }, err("DGLJ: Alpha and Beta must be greater than -1")},
      {"dgljd 1 before alpha", [&] { dgljd(d, dt, z, 1, 1, -1, 0); }, err("DGLJD: Minimum number of Gauss-Lobatto points is 2")},
      {"dgljd beta", [&] { dgljd(d, dt, z, 3, 3, 0, -1); }, err("DGLJD: Alpha and Beta must be greater than -1")},
      {"dgljgj 1 before alpha", [&] { dgljgj(d, dt, z, z, 1, 2, 1, 2, -1, 0); },
       err("DGLJGJ: Minimum number of Gauss-Lobatto points is 2")},
      {"dgljgj npgl 85", [&] { dgljgj(d, dt, z, z, big, big, big, big, -1, 0); },
       lines("Polynomial degree too high in DGLJGJ", "Here NPGL=", 85)},
      {"dgljgj npg 85", [&] { dgljgj(d, dt, z, z, 3, big, 3, big, -1, 0); },
       lines("Polynomial degree too high in DGLJGJ", "Here NPG=", 85)},
      {"dgljgj npg 86", [&] { dgljgj(d, dt, z, z, 3, big + 1, 3, big + 1, 0, 0); },
       lines("Polynomial degree too high in DGLJGJ", "Here NPG=", 86)},
      {"dgljgj alpha", [&] { dgljgj(d, dt, z, z, 3, 2, 3, 2, -1, 0); },
       err("DGLJGJ: Alpha and Beta must be greater than -1")},
      {"dgljgjd 1", [&] { dgljgjd(d, dt, z, z, 1, 2, 1, 2, -1, 0); },
       err("DGLJGJD: Minimum number of Gauss-Lobatto points is 2")},
      {"dgljgjd alpha", [&] { dgljgjd(d, dt, z, z, 3, 2, 3, 2, 0, -3); },
       err("DGLJGJD: Alpha and Beta must be greater than -1")},
  };
  // Failed expectations do not end the loop, so one run shows every row that differs.
  for (const auto& r : rows) {
    const auto s = run_stopping(r.call);
    EXPECT_TRUE(s.fatal) << r.what;
    // Compares all the text written, so a missing space, an extra line or a second report also
    // counts as a change.
    EXPECT_EQ(s.err, r.err) << r.what;
  }
  // The bounded Gauss count 84 itself still works.
  std::vector<double> zg(nmax), wg(nmax);
  // Makes real Gauss points for the accepted call, which must return without a stop: 3 Lobatto
  // points against 84 Gauss points, the maximum.
  zwgjd(zg.data(), wg.data(), nmax, 0, 0);
  dgljgj(d, dt, z, zg.data(), 3, nmax, 3, nmax, 0, 0);
}
