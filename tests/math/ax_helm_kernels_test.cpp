// Helmholtz kernels on raw arrays: every member against a plain reference written in the
// documented summation order, bit for bit; vector against scalar; fixed against generic;
// the dispatchers' choices; contraction into fused multiply-adds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/cpu/ax_helm_full_cpu.hpp"
#include "support/sum_order.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

// Kernels are asked for two elements, so the offset between elements is exercised as well, while
// arrays hold nelv + 1. At lx = 3 that is 81 entries: 0 to 53 belong to the kernel and 54 to 80
// must keep their value.
constexpr int32_t nelv = 2;
// Reference and kernel arrays both start from this value in the spare element, so a write past the
// last element shows up as a mismatch in the same comparison that checks the results.
const double sentinel = 1234.5;

// Random inputs of one order: nelv elements plus one spare element that no kernel may touch.
struct fixture {
  int32_t n;
  // Points per element, kept in 64 bits so that offsets such as n3 * e are formed in 64 bits too.
  int64_t n3;
  // The d arrays are n by n matrices with the first index running fastest, and dxt, dyt, dzt are
  // their transposes. The inputs, h1 and the g factors have one value per point of every element.
  vec u, v, w, dx, dy, dz, dxt, dyt, dzt, h1, g11, g22, g33, g12, g13, g23;
  // w3 covers a single element and is shared by all of them, so it is indexed by the point within
  // the element; the other arrays here take the element offset as well.
  vec rx, ry, rz, sx, sy, sz, tx, ty, tz, jacinv, w3;

  // The seed depends on the order alone unless one is given (n = 3 gives 7 + 291 = 298), so two
  // fixtures of the same order hold identical data. The special cases in check_order rebuild one
  // this way before zeroing some factors.
  explicit fixture(int32_t n_, unsigned seed = 7) : n(n_), n3(int64_t(n_) * n_ * n_) {
    std::mt19937_64 gen(seed + 97u * unsigned(n_));
    std::uniform_real_distribution<double> d(-1.0, 1.0), pos(0.5, 1.5);
    const size_t np = size_t(n3) * (nelv + 1);
    // All calls draw from the one generator, so reordering the fills below changes every later
    // array. With `positive` the values lie between 0.5 and 1.5, otherwise between -1 and 1.
    auto fill = [&](vec& a, size_t m, bool positive = false) {
      a.resize(m);
      for (auto& x : a) x = positive ? pos(gen) : d(gen);
    };
    for (vec* a : {&u, &v, &w, &g12, &g13, &g23, &rx, &ry, &rz, &sx, &sy, &sz, &tx, &ty, &tz})
      fill(*a, np);
    for (vec* a : {&h1, &g11, &g22, &g33, &jacinv}) fill(*a, np, true);
    // The three matrices are drawn independently, so a kernel that used one direction's matrix for
    // another would not match the reference.
    for (vec* a : {&dx, &dy, &dz}) fill(*a, size_t(n) * n);
    fill(w3, size_t(n3), true);
    auto transpose = [&](const vec& a) {
      vec t(a.size());
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) t[j + n * i] = a[i + n * j];
      return t;
    };
    dxt = transpose(dx);
    dyt = transpose(dy);
    dzt = transpose(dz);
  }
  // Result arrays: garbage (NaN) where the kernel must assign, a sentinel in the spare element.
  vec result() const {
    // NaN survives any addition, so a kernel that accumulates onto the old contents, or skips a
    // point, cannot match the finite reference.
    vec r(size_t(n3) * (nelv + 1), std::numeric_limits<double>::quiet_NaN());
    for (int64_t p = n3 * nelv; p < n3 * (nelv + 1); ++p) r[p] = sentinel;
    return r;
  }
  // The first index runs fastest: for n = 4, point (1, 2, 3) is 1 + 4 * (2 + 4 * 3) = 57.
  int64_t idx(int32_t i, int32_t j, int32_t k) const { return i + n * (j + int64_t(n) * k); }
};

using test::ref_add;
using test::ref_sum;

// Reference derivatives of q (element e) into r, s, t.
void ref_deriv(const fixture& x, bool fixed, const double* q, vec& r, vec& s, vec& t) {
  // `fixed` is handed on to ref_sum, which picks the summation order of the member being imitated.
  // The result arrays cover one element and are resized here, so callers can pass them empty.
  const int32_t n = x.n;
  r.assign(x.n3, 0.0);
  s.assign(x.n3, 0.0);
  t.assign(x.n3, 0.0);
  for (int32_t k = 0; k < n; ++k)
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) {
        const int64_t p = x.idx(i, j, k);
        // Each derivative replaces one index by l: r runs along i, s along j and t along k, with
        // the matrix row given by the index it replaces.
        r[p] = ref_sum(fixed, n, [&](int32_t l) { return x.dx[i + n * l] * q[x.idx(l, j, k)]; });
        s[p] = ref_sum(fixed, n, [&](int32_t l) { return x.dy[j + n * l] * q[x.idx(i, l, k)]; });
        t[p] = ref_sum(fixed, n, [&](int32_t l) { return x.dz[k + n * l] * q[x.idx(i, j, l)]; });
      }
}

// The transposed sums of (r, s, t) into a (element e).
void ref_transposed(const fixture& x, bool fixed, const vec& r, const vec& s, const vec& t,
                    double* a) {
  const int32_t n = x.n;
  for (int32_t k = 0; k < n; ++k)
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) {
        // The reference into a is assigned by the first sum, which discards the NaN from result().
        // The y and z sums then continue from the value held so far, so their order is part of the
        // expected rounding.
        double& o = a[x.idx(i, j, k)];
        o = ref_sum(fixed, n, [&](int32_t l) { return x.dxt[i + n * l] * r[x.idx(l, j, k)]; });
        o = ref_add(fixed, o, n, [&](int32_t l) { return x.dyt[j + n * l] * s[x.idx(i, l, k)]; });
        o = ref_add(fixed, o, n, [&](int32_t l) { return x.dzt[k + n * l] * t[x.idx(i, j, l)]; });
      }
}

// Scalar Helmholtz stiffness of q into a, in the documented order.
void ref_helm(const fixture& x, bool fixed, const vec& q, vec& a) {
  vec r, s, t;
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t off = x.n3 * e;
    ref_deriv(x, fixed, q.data() + off, r, s, t);
    vec fr(x.n3), fs(x.n3), ft(x.n3);
    for (int64_t p = 0; p < x.n3; ++p) {
      const int64_t g = p + off;
      // Six factors stand for a symmetric 3 by 3 tensor, so g12, g13 and g23 appear twice. The
      // parentheses matter: floating-point addition is not associative, and another grouping, or
      // multiplying h1 in earlier, could change the last bit and fail the bitwise comparison.
      fr[p] = x.h1[g] * ((x.g11[g] * r[p] + x.g12[g] * s[p]) + x.g13[g] * t[p]);
      fs[p] = x.h1[g] * ((x.g12[g] * r[p] + x.g22[g] * s[p]) + x.g23[g] * t[p]);
      ft[p] = x.h1[g] * ((x.g13[g] * r[p] + x.g23[g] * s[p]) + x.g33[g] * t[p]);
    }
    // Writes only this element's n3 entries, so the spare element of a keeps its sentinel.
    ref_transposed(x, fixed, fr, fs, ft, a.data() + off);
  }
}

// Full-stress stiffness of (u, v, w) into (au, av, aw), in the documented order.
void ref_full(const fixture& x, bool fixed, vec& au, vec& av, vec& aw) {
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t off = x.n3 * e;
    vec ur, us, ut, vr, vs, vt, wr, ws, wt;
    ref_deriv(x, fixed, x.u.data() + off, ur, us, ut);
    ref_deriv(x, fixed, x.v.data() + off, vr, vs, vt);
    ref_deriv(x, fixed, x.w.data() + off, wr, ws, wt);
    for (int64_t p = 0; p < x.n3; ++p) {
      const int64_t g = p + off;
      const double rx = x.rx[g], ry = x.ry[g], rz = x.rz[g], sx = x.sx[g], sy = x.sy[g],
                   sz = x.sz[g], tx = x.tx[g], ty = x.ty[g], tz = x.tz[g];
      // Chain rule: the x derivative gathers the r, s and t derivatives weighted by rx, sx and tx.
      // The same pattern gives all nine entries of the velocity gradient.
      const double ux = (rx * ur[p] + sx * us[p]) + tx * ut[p];
      const double uy = (ry * ur[p] + sy * us[p]) + ty * ut[p];
      const double uz = (rz * ur[p] + sz * us[p]) + tz * ut[p];
      const double vx = (rx * vr[p] + sx * vs[p]) + tx * vt[p];
      const double vy = (ry * vr[p] + sy * vs[p]) + ty * vt[p];
      const double vz = (rz * vr[p] + sz * vs[p]) + tz * vt[p];
      const double wx = (rx * wr[p] + sx * ws[p]) + tx * wt[p];
      const double wy = (ry * wr[p] + sy * ws[p]) + ty * wt[p];
      const double wz = (rz * wr[p] + sz * ws[p]) + tz * wt[p];
      // One common factor per point, in exactly this grouping. w3 takes p while the others take g,
      // because it repeats for every element.
      const double c = x.jacinv[g] * (x.h1[g] * x.w3[p]);
      // Twice the symmetric part of the gradient times c: the diagonal doubles its own derivative
      // and the off-diagonal entries add the two mixed ones, so six values describe the stress.
      const double s11 = c * (ux + ux), s22 = c * (vy + vy), s33 = c * (wz + wz);
      const double s12 = c * (uy + vx), s13 = c * (uz + wx), s23 = c * (vz + wy);
      // The derivative arrays are reused for the fluxes. This works because all nine derivatives
      // at p were already folded into the locals above, and no other point is read in this loop.
      ur[p] = (rx * s11 + ry * s12) + rz * s13;
      us[p] = (sx * s11 + sy * s12) + sz * s13;
      ut[p] = (tx * s11 + ty * s12) + tz * s13;
      vr[p] = (rx * s12 + ry * s22) + rz * s23;
      vs[p] = (sx * s12 + sy * s22) + sz * s23;
      vt[p] = (tx * s12 + ty * s22) + tz * s23;
      wr[p] = (rx * s13 + ry * s23) + rz * s33;
      ws[p] = (sx * s13 + sy * s23) + sz * s33;
      wt[p] = (tx * s13 + ty * s23) + tz * s33;
    }
    ref_transposed(x, fixed, ur, us, ut, au.data() + off);
    ref_transposed(x, fixed, vr, vs, vt, av.data() + off);
    ref_transposed(x, fixed, wr, ws, wt, aw.data() + off);
  }
}

// Kernel calls by order: fixed (N from the sequence) or generic (lx at run time).
template <int N>
void scalar_call(const fixture& x, const vec& q, vec& a, int32_t ne) {
  // N = 0 stands for the generic member, which takes the order as an extra last argument. `if
  // constexpr` discards the other branch, so ax_helm_lx<0> is not instantiated. For N > 0 the
  // fixture must have been built with order N, as nothing here checks it.
  if constexpr (N > 0)
    ax_helm_lx<N>(a.data(), q.data(), x.dx.data(), x.dy.data(), x.dz.data(), x.dxt.data(),
                  x.dyt.data(), x.dzt.data(), x.h1.data(), x.g11.data(), x.g22.data(),
                  x.g33.data(), x.g12.data(), x.g13.data(), x.g23.data(), ne);
  else
    ax_helm_lx(a.data(), q.data(), x.dx.data(), x.dy.data(), x.dz.data(), x.dxt.data(),
               x.dyt.data(), x.dzt.data(), x.h1.data(), x.g11.data(), x.g22.data(),
               x.g33.data(), x.g12.data(), x.g13.data(), x.g23.data(), ne, x.n);
}
template <int N>
void vector_call(const fixture& x, vec& au, vec& av, vec& aw, int32_t ne) {
  // Same convention as scalar_call; the three inputs come from the fixture and the results go to
  // separate arrays.
  if constexpr (N > 0)
    ax_helm_vector_lx<N>(au.data(), av.data(), aw.data(), x.u.data(), x.v.data(), x.w.data(),
                         x.dx.data(), x.dy.data(), x.dz.data(), x.dxt.data(), x.dyt.data(),
                         x.dzt.data(), x.h1.data(), x.g11.data(), x.g22.data(), x.g33.data(),
                         x.g12.data(), x.g13.data(), x.g23.data(), ne);
  else
    ax_helm_vector_lx(au.data(), av.data(), aw.data(), x.u.data(), x.v.data(), x.w.data(),
                      x.dx.data(), x.dy.data(), x.dz.data(), x.dxt.data(), x.dyt.data(),
                      x.dzt.data(), x.h1.data(), x.g11.data(), x.g22.data(), x.g33.data(),
                      x.g12.data(), x.g13.data(), x.g23.data(), ne, x.n);
}
template <int N>
void full_call(const fixture& x, vec& au, vec& av, vec& aw, int32_t ne) {
  // Takes the nine metric derivatives, jacinv and w3 in place of the g factors; N = 0 again
  // selects the generic member.
  if constexpr (N > 0)
    ax_helm_full_lx<N>(au.data(), av.data(), aw.data(), x.u.data(), x.v.data(), x.w.data(),
                       x.dx.data(), x.dy.data(), x.dz.data(), x.dxt.data(), x.dyt.data(),
                       x.dzt.data(), x.h1.data(), x.rx.data(), x.ry.data(), x.rz.data(),
                       x.sx.data(), x.sy.data(), x.sz.data(), x.tx.data(), x.ty.data(),
                       x.tz.data(), x.jacinv.data(), x.w3.data(), ne);
  else
    ax_helm_full_lx(au.data(), av.data(), aw.data(), x.u.data(), x.v.data(), x.w.data(),
                    x.dx.data(), x.dy.data(), x.dz.data(), x.dxt.data(), x.dyt.data(),
                    x.dzt.data(), x.h1.data(), x.rx.data(), x.ry.data(), x.rz.data(),
                    x.sx.data(), x.sy.data(), x.sz.data(), x.tx.data(), x.ty.data(),
                    x.tz.data(), x.jacinv.data(), x.w3.data(), ne, x.n);
}

::testing::AssertionResult bitwise_equal(const vec& a, const vec& b) {
  // Checked first because the loop indexes b by a's length.
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (size_t p = 0; p < a.size(); ++p)
    if (std::memcmp(&a[p], &b[p], sizeof(double)) != 0)
      return ::testing::AssertionFailure() << "at " << p << ": " << a[p] << " vs " << b[p];
  return ::testing::AssertionSuccess();
}
::testing::AssertionResult value_equal(const vec& a, const vec& b) {
  for (size_t p = 0; p < a.size(); ++p)
    if (!(a[p] == b[p]))
      return ::testing::AssertionFailure() << "at " << p << ": " << a[p] << " vs " << b[p];
  return ::testing::AssertionSuccess();
}
::testing::AssertionResult close(const vec& a, const vec& b, double rel) {
  // The tolerance is relative to the largest magnitude in b, not to each entry, so points where
  // large terms cancel to almost nothing are not held to an impossible accuracy.
  double scale = 0.0;
  for (double y : b) scale = std::max(scale, std::abs(y));
  for (size_t p = 0; p < a.size(); ++p)
    if (!(std::abs(a[p] - b[p]) <= rel * scale))
      return ::testing::AssertionFailure() << "at " << p << ": " << a[p] << " vs " << b[p];
  return ::testing::AssertionSuccess();
}

// Every check of one fixed order N (and the generic member at the same lx).
template <int N>
void check_order() {
  SCOPED_TRACE(::testing::Message() << "lx = " << N);
  // Shared by the checks that use unmodified factors, so the fixed and generic results compared
  // below come from the same inputs.
  fixture x(N);
  // Scalar: fixed and generic against their references; vector against both; full stress.
  for (bool fixed : {true, false}) {
    SCOPED_TRACE(fixed ? "fixed" : "generic");
    vec ref_u = x.result(), ref_v = x.result(), ref_w = x.result();
    // One scalar reference per velocity component; the vector kernel is later held to these same
    // three, which ties it to the scalar form bit for bit.
    ref_helm(x, fixed, x.u, ref_u);
    ref_helm(x, fixed, x.v, ref_v);
    ref_helm(x, fixed, x.w, ref_w);
    vec a = x.result();
    // Both instantiations are compiled but one runs, matching the summation order the reference
    // was built with.
    fixed ? scalar_call<N>(x, x.u, a, nelv) : scalar_call<0>(x, x.u, a, nelv);
    EXPECT_TRUE(bitwise_equal(a, ref_u));
    vec au = x.result(), av = x.result(), aw = x.result();
    fixed ? vector_call<N>(x, au, av, aw, nelv) : vector_call<0>(x, au, av, aw, nelv);
    EXPECT_TRUE(bitwise_equal(au, ref_u));
    EXPECT_TRUE(bitwise_equal(av, ref_v));
    EXPECT_TRUE(bitwise_equal(aw, ref_w));
    vec fu = x.result(), fv = x.result(), fw = x.result();
    ref_full(x, fixed, fu, fv, fw);
    // Fresh arrays, so results left by the vector kernel cannot satisfy the full-stress check.
    au = x.result(), av = x.result(), aw = x.result();
    fixed ? full_call<N>(x, au, av, aw, nelv) : full_call<0>(x, au, av, aw, nelv);
    EXPECT_TRUE(bitwise_equal(au, fu));
    EXPECT_TRUE(bitwise_equal(av, fv));
    EXPECT_TRUE(bitwise_equal(aw, fw));
  }
  // Fixed against generic: close in general, equal values when only the r part contributes.
  {
    vec f = x.result(), g = x.result();
    scalar_call<N>(x, x.u, f, nelv);
    scalar_call<0>(x, x.u, g, nelv);
    // The two members add their terms in different orders, so agreement is asked up to rounding
    // and not bitwise.
    EXPECT_TRUE(close(f, g, 1e-12));
    vec fu = x.result(), fv = x.result(), fw = x.result();
    vec gu = x.result(), gv = x.result(), gw = x.result();
    full_call<N>(x, fu, fv, fw, nelv);
    full_call<0>(x, gu, gv, gw, nelv);
    EXPECT_TRUE(close(fu, gu, 1e-12));
    EXPECT_TRUE(close(fv, gv, 1e-12));
    EXPECT_TRUE(close(fw, gw, 1e-12));
  }
  {
    fixture r(N);
    // With g11 alone left, the s and t fluxes are zero and the transposed y and z sums add only
    // zeros to the r part. Zeros may still differ in sign between the members, hence value_equal.
    for (vec* a : {&r.g22, &r.g33, &r.g12, &r.g13, &r.g23}) std::fill(a->begin(), a->end(), 0.0);
    vec f = r.result(), g = r.result();
    scalar_call<N>(r, r.u, f, nelv);
    scalar_call<0>(r, r.u, g, nelv);
    EXPECT_TRUE(value_equal(f, g));
    vec fu = r.result(), fv = r.result(), fw = r.result();
    vector_call<N>(r, fu, fv, fw, nelv);
    vec gu = r.result(), gv = r.result(), gw = r.result();
    vector_call<0>(r, gu, gv, gw, nelv);
    EXPECT_TRUE(value_equal(fu, gu));
    EXPECT_TRUE(value_equal(fv, gv));
    EXPECT_TRUE(value_equal(fw, gw));
  }
  {
    fixture r(N);
    // The full-stress counterpart: without the s and t metrics, the gradient uses the r
    // derivatives alone and the fluxes in s and t vanish.
    for (vec* a : {&r.sx, &r.sy, &r.sz, &r.tx, &r.ty, &r.tz}) std::fill(a->begin(), a->end(), 0.0);
    vec fu = r.result(), fv = r.result(), fw = r.result();
    vec gu = r.result(), gv = r.result(), gw = r.result();
    full_call<N>(r, fu, fv, fw, nelv);
    full_call<0>(r, gu, gv, gw, nelv);
    EXPECT_TRUE(value_equal(fu, gu));
    EXPECT_TRUE(value_equal(fv, gv));
    EXPECT_TRUE(value_equal(fw, gw));
  }
}

// The fold runs check_order once per entry, shifted by two: a sequence 0 to 12 covers orders 2 to
// 14.
template <int... N>
void check_orders(std::integer_sequence<int, N...>) {
  (check_order<N + 2>(), ...);
}

}  // namespace

TEST(AxKernels, EveryFixedOrderAgainstReferencesAndGeneric) {
  check_orders(std::make_integer_sequence<int, 13>{});
}

TEST(AxKernels, GenericOrdersOutsideTheFixedRange) {
  // One order below the fixed range and two above it. There is no fixed member to compare with, so
  // the references alone decide, built with the generic summation order.
  for (int32_t n : {1, 15, 16}) {
    SCOPED_TRACE(::testing::Message() << "lx = " << n);
    fixture x(n);
    vec ref_u = x.result(), ref_v = x.result(), ref_w = x.result();
    ref_helm(x, false, x.u, ref_u);
    ref_helm(x, false, x.v, ref_v);
    ref_helm(x, false, x.w, ref_w);
    vec a = x.result();
    scalar_call<0>(x, x.u, a, nelv);
    EXPECT_TRUE(bitwise_equal(a, ref_u));
    vec au = x.result(), av = x.result(), aw = x.result();
    vector_call<0>(x, au, av, aw, nelv);
    EXPECT_TRUE(bitwise_equal(au, ref_u));
    EXPECT_TRUE(bitwise_equal(av, ref_v));
    EXPECT_TRUE(bitwise_equal(aw, ref_w));
    vec fu = x.result(), fv = x.result(), fw = x.result();
    ref_full(x, false, fu, fv, fw);
    au = x.result(), av = x.result(), aw = x.result();
    full_call<0>(x, au, av, aw, nelv);
    EXPECT_TRUE(bitwise_equal(au, fu));
    EXPECT_TRUE(bitwise_equal(av, fv));
    EXPECT_TRUE(bitwise_equal(aw, fw));
  }
}

TEST(AxKernels, NoElementsWriteNothing) {
  // 3 and 8 fall to fixed members and 15 to the generic one, so the empty case is covered on both
  // paths.
  for (int32_t n : {3, 8, 15}) {
    SCOPED_TRACE(::testing::Message() << "lx = " << n);
    fixture x(n);
    // Sentinel everywhere, not just in the spare element, since no entry at all may change.
    const vec untouched(size_t(x.n3) * (nelv + 1), sentinel);
    vec a = untouched, b = untouched, c = untouched;
    ax_helm_kernel(a.data(), x.u.data(), x.dx.data(), x.dy.data(), x.dz.data(), x.dxt.data(),
                   x.dyt.data(), x.dzt.data(), x.h1.data(), x.g11.data(), x.g22.data(),
                   x.g33.data(), x.g12.data(), x.g13.data(), x.g23.data(), 0, n);
    ax_helm_vector_kernel(a.data(), b.data(), c.data(), x.u.data(), x.v.data(), x.w.data(),
                          x.dx.data(), x.dy.data(), x.dz.data(), x.dxt.data(), x.dyt.data(),
                          x.dzt.data(), x.h1.data(), x.g11.data(), x.g22.data(), x.g33.data(),
                          x.g12.data(), x.g13.data(), x.g23.data(), 0, n);
    // The count is -1 here, so a negative number of elements must behave like zero. All three
    // calls share a, b and c, and the checks after them cover every call at once.
    ax_helm_full_kernel(a.data(), b.data(), c.data(), x.u.data(), x.v.data(), x.w.data(),
                        x.dx.data(), x.dy.data(), x.dz.data(), x.dxt.data(), x.dyt.data(),
                        x.dzt.data(), x.h1.data(), x.rx.data(), x.ry.data(), x.rz.data(),
                        x.sx.data(), x.sy.data(), x.sz.data(), x.tx.data(), x.ty.data(),
                        x.tz.data(), x.jacinv.data(), x.w3.data(), -1, n);
    EXPECT_TRUE(bitwise_equal(a, untouched));
    EXPECT_TRUE(bitwise_equal(b, untouched));
    EXPECT_TRUE(bitwise_equal(c, untouched));
  }
}

namespace {
// Log of family and order in call order. It lives at file scope because record is a plain function
// with no state of its own.
std::vector<std::pair<ax_helm_family, int32_t>> dispatched;
void record(ax_helm_family f, int32_t order) { dispatched.emplace_back(f, order); }
}  // namespace

TEST(AxKernels, DispatchersSendTwoToFourteenToFixedMembers) {
  // Stays installed for the whole loop and is reset to null after it, so kernels run by later
  // tests do not append to the log.
  ax_helm_kernel_hook = record;
  for (int32_t lx : {1, 2, 3, 8, 13, 14, 15}) {
    SCOPED_TRACE(::testing::Message() << "lx = " << lx);
    fixture x(lx);
    // Each order expects exactly three entries, so those of the previous one must go first.
    dispatched.clear();
    vec a = x.result(), b = x.result(), c = x.result();
    ax_helm_kernel(a.data(), x.u.data(), x.dx.data(), x.dy.data(), x.dz.data(), x.dxt.data(),
                   x.dyt.data(), x.dzt.data(), x.h1.data(), x.g11.data(), x.g22.data(),
                   x.g33.data(), x.g12.data(), x.g13.data(), x.g23.data(), nelv, lx);
    vec ref = x.result();
    // The reference follows the member that should have been chosen, so the dispatch is checked
    // through the result's rounding as well as through the hook.
    ref_helm(x, lx >= 2 && lx <= 14, x.u, ref);
    EXPECT_TRUE(bitwise_equal(a, ref));
    ax_helm_vector_kernel(a.data(), b.data(), c.data(), x.u.data(), x.v.data(), x.w.data(),
                          x.dx.data(), x.dy.data(), x.dz.data(), x.dxt.data(), x.dyt.data(),
                          x.dzt.data(), x.h1.data(), x.g11.data(), x.g22.data(), x.g33.data(),
                          x.g12.data(), x.g13.data(), x.g23.data(), nelv, lx);
    EXPECT_TRUE(bitwise_equal(a, ref));
    ax_helm_full_kernel(a.data(), b.data(), c.data(), x.u.data(), x.v.data(), x.w.data(),
                        x.dx.data(), x.dy.data(), x.dz.data(), x.dxt.data(), x.dyt.data(),
                        x.dzt.data(), x.h1.data(), x.rx.data(), x.ry.data(), x.rz.data(),
                        x.sx.data(), x.sy.data(), x.sz.data(), x.tx.data(), x.ty.data(),
                        x.tz.data(), x.jacinv.data(), x.w3.data(), nelv, lx);
    // Zero is the marker for the generic member: lx = 14 is recorded as 14, lx = 15 and lx = 1 as
    // 0.
    const int32_t order = lx >= 2 && lx <= 14 ? lx : 0;
    const std::vector<std::pair<ax_helm_family, int32_t>> want = {
        {ax_helm_family::scalar, order},
        {ax_helm_family::vector, order},
        {ax_helm_family::full, order}};
    EXPECT_EQ(dispatched, want);
    EXPECT_EQ(ax_helm_kernel_order(lx), order);
  }
  ax_helm_kernel_hook = nullptr;
  // Zero and negative orders also map to the generic marker instead of being rejected.
  EXPECT_EQ(ax_helm_kernel_order(0), 0);
  EXPECT_EQ(ax_helm_kernel_order(-3), 0);
}

TEST(AxKernels, ProductsAreRoundedBeforeTheyAreAdded) {
  // Both exact products carry a 2^-60 part that rounding drops: twice rounded the sum is 0,
  // a fused multiply-add of either product onto the other gives +-2^-60.
  const double e = std::ldexp(1.0, -30);
  // (1 + 2^-30)^2 is 1 + 2^-29 + 2^-60, and the last part lies far below the 2^-52 spacing of
  // doubles just above 1, so the rounded products cancel exactly.
  const double a[2] = {1.0 + e, -(1.0 + e)};
  const double b[2] = {1.0 + e, 1.0 + e};
  // These two confirm that the inputs can reveal a fused operation whichever product is fused;
  // without them a zero below would prove nothing.
  ASSERT_NE(std::fma(a[0], b[0], a[1] * b[1]), 0.0);
  ASSERT_NE(std::fma(a[1], b[1], a[0] * b[0]), 0.0);
  EXPECT_EQ(ax_helm_fma_canary(a, b), 0.0);
}
