/*
 * Compares interpolated values and Jacobians with closed-form results on small spaces. An init
 * call turns a space and a list of reference points into one weight array per direction, and
 * evaluate combines these weights with the nodal values of the element chosen for each point. Init
 * therefore comes first, and the space must stay alive because the interpolator keeps its address.
 * The Jacobian tests call free functions that take element coordinates per point instead.
 */
#include "sem/local_interpolation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "sem/space.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

// Degree 4 in each direction: exact on five points per direction.
double poly(double r, double s, double t) {
  return 0.3 * r * r * r * r - r * s + 2.0 * s * s * s * t - 0.5 * t * t + 0.25 * r * s * t + 1.0;
}

// nel elements of the space's points; element e holds poly + 10 e.
vec field_of(const space_t& sp, int nel) {
  const int n = sp.lx;
  vec f(static_cast<size_t>(n * n * n * nel));
  // r varies fastest, and sp.points holds the r, s and t points one after another, n each, hence
  // the offsets n and 2 n. The shift of 10 per element turns reading a wrong element into an error
  // of at least 10.
  for (int e = 0; e < nel; ++e)
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
          f[i + n * (j + n * (k + n * e))] =
              poly(sp.points[i], sp.points[n + j], sp.points[2 * n + k]) + 10.0 * e;
  return f;
}

}  // namespace

TEST(LocalInterpolator, EvaluatesTheElementPolynomial) {
  // Serves in two roles: as a coordinate it is the bad input, as want it is a marker that must be
  // tested with isnan because NaN equals nothing.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int32_t qtype : {GLL, GL}) {
    space_t sp;
    sp.init(qtype, 5, 5, 5);
    const int nel = 3;
    const vec f = field_of(sp, nel);
    struct point {
      double r, s, t;
      int32_t el;
      double want;  // NaN: the element polynomial
    };
    // Node (1, 3, 4) of element 1 is entry 1 + 5 * (3 + 5 * (4 + 5)) = 241: the 125 values of
    // element 0, then 116 more.
    const double p1 = sp.points[1], p3 = sp.points[5 + 3], p4 = sp.points[10 + 4];
    const std::vector<point> pts = {
        {p1, p3, p4, 1, f[1 + 5 * (3 + 5 * (4 + 5 * 1))]},  // at a node: the node value
        {0.2, -0.7, 0.45, 0, nan},                          // entry 0 is the first element
        {1.05, 0.3, -0.2, 2, nan},                          // just outside: extrapolated
        {-1.1, 1.1, 1.1, 1, nan},                           // the bounds are included
        {1.2, 0.0, 0.0, 0, 0.0},                            // too far out: 0
        {0.0, -1.2, 0.0, 0, 0.0},
        {0.0, 0.0, std::nextafter(1.1, 2.0), 0, 0.0},  // one step past the bound
        {nan, 0.1, 0.1, 0, 0.0},  // not a number: 0
        {0.1, nan, 0.1, 1, 0.0},
        {0.1, 0.1, nan, 2, 0.0},
    };
    const auto n = static_cast<int32_t>(pts.size());
    vec r, s, t;
    std::vector<int32_t> el;
    for (const auto& p : pts) {
      r.push_back(p.r);
      s.push_back(p.s);
      t.push_back(p.t);
      el.push_back(p.el);
    }
    local_interpolator_t li;
    li.init_3arrays(sp, r.data(), s.data(), t.data(), n);
    EXPECT_EQ(li.Xh, &sp);
    EXPECT_EQ(li.n_points, n);
    EXPECT_EQ(li.weights_t.size(), 5u * n);
    // The filler exposes a point that evaluate leaves unwritten, including those whose result must
    // be 0.
    vec v(n, -99.0);
    li.evaluate(v.data(), el.data(), f.data(), nel, true);
    for (int i = 0; i < n; ++i) {
      const auto& p = pts[i];
      const double want = std::isnan(p.want) ? poly(p.r, p.s, p.t) + 10.0 * p.el : p.want;
      EXPECT_NEAR(v[i], want, 1e-12) << qtype << " point " << i;
      // EXPECT_NEAR would let a tiny remainder pass; rejected points have to give exactly 0.
      if (!std::isnan(p.want) && p.want == 0.0) EXPECT_EQ(v[i], 0.0) << i;
    }
  }
}

TEST(LocalInterpolator, ConstantsArraysAndEmptyInput) {
  space_t sp;
  sp.init(GLL, 6, 6, 6);
  const int n = 40;
  vec rst(3 * n), r(n), s(n), t(n);
  for (int i = 0; i < n; ++i) {
    // Chained assignment puts identical doubles in both layouts, which allows exact comparison of
    // the weights. The points must stay within 1.1, since evaluate gives 0 beyond it and the
    // constant is expected everywhere.
    r[i] = rst[3 * i] = -1.1 + 2.2 * i / (n - 1);
    s[i] = rst[3 * i + 1] = std::sin(1.0 + i);
    t[i] = rst[3 * i + 2] = 1.1 * std::cos(2.0 * i);
  }
  local_interpolator_t a, b;
  a.init_3arrays(sp, r.data(), s.data(), t.data(), n);
  b.init_1array(sp, rst.data(), n);
  EXPECT_EQ(a.weights_r, b.weights_r);
  EXPECT_EQ(a.weights_s, b.weights_s);
  EXPECT_EQ(a.weights_t, b.weights_t);

  // Two elements of 6 * 6 * 6 = 216 values. A constant comes back only if the combined weights of
  // a point sum to 1, also where they extrapolate.
  const vec c(216 * 2, -3.5);
  std::vector<int32_t> el(n);
  for (int i = 0; i < n; ++i) el[i] = i % 2;
  vec v(n);
  a.evaluate(v.data(), el.data(), c.data(), 2, false);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(v[i], -3.5, 1e-12) << i;

  local_interpolator_t empty;
  empty.init_3arrays(sp, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(empty.n_points, 0);
  EXPECT_TRUE(empty.weights_r.empty());
  // With no points evaluate must write nothing, so these three values survive and a null element
  // list is acceptable.
  vec guard(3, 8.0);
  empty.evaluate(guard.data(), nullptr, c.data(), 2, true);
  EXPECT_EQ(guard, vec(3, 8.0));

  // Re-initialising replaces the points; freeing drops everything.
  a.init_1array(sp, rst.data(), 3);
  EXPECT_EQ(a.n_points, 3);
  EXPECT_EQ(a.weights_s.size(), 18u);
  a.free();
  a.free();
  EXPECT_EQ(a.Xh, nullptr);
  EXPECT_TRUE(a.weights_r.empty());
  local_interpolator_t fresh;
  fresh.free();
}

TEST(LocalInterpolator, AffineJacobian) {
  space_t sp;
  sp.init(GLL, 4, 4, 4);
  const int n = 3, m = 64;
  // Every point's element is the unit cube x = (r + 1) / 2, y = (s + 1) / 2, z = (t + 1) / 2.
  vec x(m * n), y(m * n), z(m * n);
  // The coordinate arrays hold one whole element per point: entries 64 i to 64 i + 63 belong to
  // point i, so no element index is passed.
  for (int e = 0; e < n; ++e)
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          const int p = i + 4 * (j + 4 * k) + m * e;
          x[p] = (sp.points[i] + 1) / 2;
          y[p] = (sp.points[4 + j] + 1) / 2;
          z[p] = (sp.points[8 + k] + 1) / 2;
        }
  const vec rst = {0.1, -0.4, 0.9, -1.0, 1.0, 0.0, 0.33, 0.66, -0.99};
  vec jac(9 * n, -1.0), jinv(9 * n, -1.0);
  jacobian(jac.data(), rst.data(), x.data(), y.data(), z.data(), n, sp);
  jacobian_inverse(jinv.data(), rst.data(), x.data(), y.data(), z.data(), n, sp);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 3; ++l) {
        // The diagonal is d x / d r = 1/2, and 2 in the inverse. This matrix looks the same
        // transposed, which is why the sheared map follows.
        EXPECT_NEAR(jac[k + 3 * l + 9 * i], k == l ? 0.5 : 0.0, 1e-14) << i << k << l;
        EXPECT_NEAR(jinv[k + 3 * l + 9 * i], k == l ? 2.0 : 0.0, 1e-13) << i << k << l;
      }

  // A sheared map shows the orientation: x = r + 0.25 s, so d x / d s = 0.25 is jac(1, 0).
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) x[i + 4 * (j + 4 * k)] = sp.points[i] + 0.25 * sp.points[4 + j];
  // Only element 0 was overwritten, so one point is passed. y keeps its old values, hence 0.5 in
  // entry 3 + 1.
  jacobian(jac.data(), rst.data(), x.data(), y.data(), z.data(), 1, sp);
  EXPECT_NEAR(jac[0], 1.0, 1e-14);
  EXPECT_NEAR(jac[1], 0.25, 1e-14);
  EXPECT_NEAR(jac[2], 0.0, 1e-14);
  EXPECT_NEAR(jac[3 + 1], 0.5, 1e-14);
}

TEST(LocalInterpolator, Errors) {
  space_t sp;
  sp.init(GLL, 3, 3, 3);
  // Changed after init, so the space's points are set up as usual and only the type is
  // unsupported.
  sp.qtype = 7;
  const double r = 0;
  local_interpolator_t li;
  EXPECT_FATAL(li.init_3arrays(sp, &r, &r, &r, 1), "Unsupported interpolation");
  EXPECT_EQ(li.Xh, nullptr);
  EXPECT_TRUE(li.weights_r.empty());
  EXPECT_FATAL(device_find_rst_legendre(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, 3, nullptr, 1, 1e-12,
                                        50),
               "No device backend configured");
}

namespace {
// An extended interpolator whose own release must run when init starts over.
struct counting_local_interpolator : local_interpolator_t {
  int released = 0;
  void free() override {
    ++released;
    local_interpolator_t::free();
  }
};
}  // namespace

TEST(LocalInterpolator, InitReleasesThroughTheDynamicType) {
  space_t sp;
  sp.init(GLL, 3, 3, 3);
  const double rst[3] = {0.1, -0.2, 0.3};
  counting_local_interpolator li;
  li.init_1array(sp, rst, 1);
  li.init_3arrays(sp, rst, rst + 1, rst + 2, 1);
  // One release per init, the first included although nothing was held yet. If init bypassed the
  // override, the count would stay 0.
  EXPECT_EQ(li.released, 2);
  EXPECT_EQ(li.n_points, 1);
}
