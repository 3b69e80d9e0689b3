/*
 * Checks that interpolator_t carries three-dimensional element data between two spaces, Xh and Yh,
 * tied together by init. Mapping to Xh interpolates, while mapping to Yh applies the transposed
 * matrices, so a round trip does not restore the data. The target space passed to map selects the
 * direction, and with equal spaces the choice falls on Yh. Results are compared with polynomials
 * sampled on the target points or with a direct tensor sum, and further tests cover map_host,
 * empty input, fatal errors and release.
 */
#include "sem/interpolation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sem/space.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

// x(i, j, k, e) = sum A(i, a) Bt(b, j) Ct(c, k) y(a, b, c, e), written out for reference.
vec naive_tensor(const vec& y, int nu, int nv, const vec& A, const vec& Bt, const vec& Ct,
                 int nel) {
  vec x(static_cast<size_t>(nv * nv * nv * nel), 0.0);
  for (int e = 0; e < nel; ++e)
    for (int k = 0; k < nv; ++k)
      for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nv; ++i) {
          double s = 0;
          for (int c = 0; c < nu; ++c)
            for (int b = 0; b < nu; ++b)
              for (int a = 0; a < nu; ++a)
                s += A[i + nv * a] * Bt[b + nu * j] * Ct[c + nu * k] *
                     y[a + nu * (b + nu * (c + nu * e))];
          x[i + nv * (j + nv * (k + nv * e))] = s;
        }
  return x;
}

// Values of f at the points of s, for nel elements (element e adds e to f).
template <class F>
vec sample(const space_t& s, int nel, F f) {
  const int n = s.lx;
  vec v(static_cast<size_t>(n * n * n * nel));
  for (int e = 0; e < nel; ++e)
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
          v[i + n * (j + n * (k + n * e))] = f(s.points[i], s.points[n + j], s.points[2 * n + k]) + e;
  return v;
}

double cubic(double r, double s, double t) {
  // No variable appears above the third power, so four points per direction represent this
  // function exactly and the finer space must reproduce it to rounding.
  return 1.5 * r * r * r * s - 0.25 * s * s * t * t * t + r * s * t + 0.7 * t * t - 2.0;
}

}  // namespace

TEST(Interpolator, RaisesOrderExactlyOnPolynomials) {
  space_t coarse, fine;
  coarse.init(GLL, 4, 4, 4);
  fine.init(GLL, 7, 7, 7);
  interpolator_t ip;
  ip.init(fine, coarse);
  EXPECT_EQ(ip.Xh, &fine);
  EXPECT_EQ(ip.Yh, &coarse);
  // 4 coarse points times 7 fine points.
  EXPECT_EQ(ip.Xh_to_Yh.size(), 28u);

  const int nel = 3;
  const vec y = sample(coarse, nel, cubic);
  vec x(7 * 7 * 7 * nel, -9.0);
  ip.map(x.data(), y.data(), nel, fine);
  const vec want = sample(fine, nel, cubic);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], want[i], 1e-13) << i;

  // A constant stays itself, also from Gauss points.
  space_t gauss;
  gauss.init(GL, 5, 5, 5);
  interpolator_t to_gll;
  to_gll.init(fine, gauss);
  const vec c5(125, 4.25);
  vec c7(343, 0.0);
  to_gll.map(c7.data(), c5.data(), 1, fine);
  for (double v : c7) EXPECT_NEAR(v, 4.25, 1e-13);
}

TEST(Interpolator, WayBackIsTheTranspose) {
  space_t small, large;
  small.init(GLL, 2, 2, 2);
  large.init(GLL, 3, 3, 3);
  interpolator_t ip;
  ip.init(large, small);
  // Xh_to_Yh and its transpose are kept too.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(ip.Xh_to_Yh[i + 2 * j], ip.Xh_to_YhT[j + 3 * i]);
      EXPECT_EQ(ip.Yh_to_Xh[j + 3 * i], ip.Yh_to_XhT[i + 2 * j]);
    }
  // The midpoint of the linear space's two points.
  EXPECT_NEAR(ip.Yh_to_Xh[1 + 3 * 0], 0.5, 1e-16);

  const int nel = 2;
  vec y(27 * nel);
  for (size_t i = 0; i < y.size(); ++i) y[i] = std::sin(1.0 + static_cast<double>(i));
  vec x(8 * nel, -9.0);
  ip.map(x.data(), y.data(), nel, small);
  // Yh_to_XhT is 2 by 3 and serves as A; Yh_to_Xh is 3 by 2 and serves as the already transposed
  // factor in the other two directions.
  const vec want = naive_tensor(y, 3, 2, ip.Yh_to_XhT, ip.Yh_to_Xh, ip.Yh_to_Xh, nel);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], want[i], 1e-14) << i;

  // Up and back down is not the identity.
  const vec lin(8, 1.0);
  vec up(27), down(8);
  ip.map(up.data(), lin.data(), 1, large);
  ip.map(down.data(), up.data(), 1, small);
  // Going up, the constant 1 stays 1. Coming down, each direction multiplies by a column sum, 1 +
  // 0.5 + 0 = 1.5, so down[0] is 1.5^3 = 3.375.
  EXPECT_GT(std::fabs(down[0] - 1.0), 0.1);
}

TEST(Interpolator, EqualSpacesCopyAndEqualCountsTakeTheTranspose) {
  space_t a, b;
  a.init(GLL, 5, 5, 5);
  b.init(GLL, 5, 5, 5);
  interpolator_t same;
  same.init(a, b);
  vec y(125 * 2);
  for (size_t i = 0; i < y.size(); ++i) y[i] = 0.1 * static_cast<double>(i) - 3.0;
  vec x(y.size(), 0.0);
  // The matrices are the identity to rounding (three rounded factors of 1 per value).
  for (const space_t* to : {&a, &b}) {
    same.map(x.data(), y.data(), 2, *to);
    for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(x[i], y[i], 1e-15 * (1 + std::fabs(y[i]))) << i;
  }

  // GLL and GL with equal counts: the target equals both spaces, and Yh is tested first.
  space_t gll, gl;
  gll.init(GLL, 4, 4, 4);
  gl.init(GL, 4, 4, 4);
  interpolator_t mixed;
  mixed.init(gll, gl);
  vec u(64);
  for (size_t i = 0; i < u.size(); ++i) u[i] = std::cos(0.3 * static_cast<double>(i));
  vec to_x(64), to_y(64);
  mixed.map(to_x.data(), u.data(), 1, gll);
  mixed.map(to_y.data(), u.data(), 1, gl);
  EXPECT_EQ(to_x, to_y);
  const vec transpose = naive_tensor(u, 4, 4, mixed.Yh_to_XhT, mixed.Yh_to_Xh, mixed.Yh_to_Xh, 1);
  const vec forward = naive_tensor(u, 4, 4, mixed.Yh_to_Xh, mixed.Yh_to_XhT, mixed.Yh_to_XhT, 1);
  double off = 0;
  for (size_t i = 0; i < u.size(); ++i) {
    EXPECT_NEAR(to_x[i], transpose[i], 1e-14) << i;
    off = std::fmax(off, std::fabs(to_x[i] - forward[i]));
  }
  // The forward product must differ clearly from the result; otherwise the match with the
  // transpose would not tell which branch ran.
  EXPECT_GT(off, 1e-3);
}

TEST(Interpolator, HostPathAndEmptyInput) {
  space_t c, f;
  c.init(GLL, 8, 8, 8);
  f.init(GLL, 12, 12, 12);
  interpolator_t ip;
  ip.init(f, c);
  const int nel = 3;
  vec y(512 * nel);
  for (size_t i = 0; i < y.size(); ++i) y[i] = std::sin(0.01 * static_cast<double>(i));
  vec a(1728 * nel), b(1728 * nel);
  ip.map(a.data(), y.data(), nel, f);
  ip.map_host(b.data(), y.data(), nel, f);
  // Exact equality: map and map_host must agree bit for bit, in this direction and in the way back
  // below.
  EXPECT_EQ(a, b);
  vec ya(512 * nel), yb(512 * nel);
  ip.map(ya.data(), a.data(), nel, c);
  ip.map_host(yb.data(), a.data(), nel, c);
  EXPECT_EQ(ya, yb);

  vec guard(1728, 7.5);
  // With zero elements neither direction may write. The buffer holds 1728 values, one element of
  // the larger space, and each must keep its 7.5.
  for (const space_t* to : {&c, &f}) {
    ip.map(guard.data(), y.data(), 0, *to);
    ip.map_host(guard.data(), y.data(), 0, *to);
  }
  EXPECT_EQ(guard, vec(1728, 7.5));
}

TEST(Interpolator, ErrorsAndLifeCycle) {
  space_t gl4, gl5, gll4, gll6;
  gl4.init(GL, 4, 4, 4);
  gl5.init(GL, 5, 5, 5);
  gll4.init(GLL, 4, 4, 4);
  gll6.init(GLL, 6, 6, 6);
  interpolator_t ip;
  EXPECT_FATAL(ip.init(gl4, gl5), "Unsupported interpolation");
  ip.init(gl4, gll6);  // GL/GLL is allowed
  vec x(216), y(216, 1.0);
  // gl5 matches neither gl4 nor gll6, so there is no direction to choose.
  EXPECT_FATAL(ip.map(x.data(), y.data(), 1, gl5), "Invalid interpolation");
  EXPECT_FATAL(ip.map_host(x.data(), y.data(), 1, gl5), "Invalid interpolation");

  // Rebuilding replaces the matrices; freeing drops everything and maps nowhere.
  ip.init(gll4, gll6);
  EXPECT_EQ(ip.Xh, &gll4);
  // 4 by 6 entries, replacing the matrices built for the earlier pair.
  EXPECT_EQ(ip.Yh_to_Xh.size(), 24u);
  ip.free();
  // A second free in a row must be harmless, as must one on an object that was never set up,
  // below.
  ip.free();
  EXPECT_EQ(ip.Xh, nullptr);
  EXPECT_EQ(ip.Yh, nullptr);
  EXPECT_TRUE(ip.Yh_to_Xh.empty());
  EXPECT_FATAL(ip.map(x.data(), y.data(), 1, gll4), "Invalid interpolation");
  interpolator_t fresh;
  fresh.free();
}

namespace {
// An extended interpolator whose own release must run when init starts over.
struct counting_interpolator : interpolator_t {
  int released = 0;
  void free() override {
    ++released;
    // The override has to call the base version itself, or the matrices and space pointers would
    // stay in place.
    interpolator_t::free();
  }
};
}  // namespace

TEST(Interpolator, InitReleasesThroughTheDynamicType) {
  space_t a, b;
  a.init(GLL, 3, 3, 3);
  b.init(GLL, 5, 5, 5);
  counting_interpolator ip;
  ip.init(a, b);
  ip.init(b, a);
  // One release per init, counting the first one, when nothing was held yet. A call bound
  // statically to the base class would leave the counter at 0.
  EXPECT_EQ(ip.released, 2);
  EXPECT_EQ(ip.Xh, &b);
}
