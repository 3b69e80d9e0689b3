#pragma once
// Raw operands of the per-order operator kernels and plain references of them written in the
// documented summation orders: a hand-built space of any lx (1 and 16 included), a mesh
// that only counts its elements and a coefficient set of random metrics.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "math/bcknd/cpu/cpu_cdtp.hpp"
#include "math/bcknd/cpu/cpu_conv1.hpp"
#include "math/bcknd/cpu/cpu_dudxyz.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"
#include "support/sum_order.hpp"

namespace vork::test {

using vec = std::vector<double>;

/// Random space, metrics and operands of nelv elements of lx^3 points; `positive` makes
/// every matrix, metric and weight positive.
struct opr_raw {
  int32_t lx, nelv;
  int64_t n3;
  space_t Xh;
  mesh_t msh;
  coef_t coef;
  vec u, vx, vy, vz;

  opr_raw(int32_t lx_, int32_t nelv_, unsigned seed = 5, bool positive = false)
      : lx(lx_), nelv(nelv_), n3(int64_t(lx_) * lx_ * lx_) {
    std::mt19937_64 gen(seed + 31u * unsigned(lx_));
    std::uniform_real_distribution<double> d(positive ? 0.25 : -1.0, 1.0), pos(0.5, 1.5);
    auto fill = [&](auto& a, int64_t m, bool p = false) {
      a.resize(size_t(m));
      for (auto& x : a) x = p ? pos(gen) : d(gen);
    };
    Xh.lx = Xh.ly = Xh.lz = lx;
    Xh.lxy = Xh.lyz = Xh.lxz = lx * lx;
    Xh.lxyz = int32_t(n3);
    for (auto* m : {&Xh.deriv_x, &Xh.deriv_y, &Xh.deriv_z}) fill(*m, int64_t(lx) * lx);
    auto transpose = [&](const vec& a, vec& t) {
      t.resize(a.size());
      for (int32_t i = 0; i < lx; ++i)
        for (int32_t j = 0; j < lx; ++j) t[j + lx * i] = a[i + lx * j];
    };
    transpose(Xh.deriv_x, Xh.deriv_x_t);
    transpose(Xh.deriv_y, Xh.deriv_y_t);
    transpose(Xh.deriv_z, Xh.deriv_z_t);
    fill(Xh.weight3, n3, true);
    msh.nelv = nelv;
    const int64_t np = n3 * nelv;
    for (auto* a : {&coef.drdx, &coef.drdy, &coef.drdz, &coef.dsdx, &coef.dsdy, &coef.dsdz,
                    &coef.dtdx, &coef.dtdy, &coef.dtdz})
      fill(*a, np);
    fill(coef.jacinv, np, true);
    coef.Xh = &Xh;
    coef.msh = &msh;
    for (vec* a : {&u, &vx, &vy, &vz}) fill(*a, np);
  }
  int64_t idx(int32_t i, int32_t j, int32_t k) const { return i + lx * (j + int64_t(lx) * k); }
  conv1_metrics_t metrics(int64_t off = 0) const {
    const coef_t& c = coef;
    return {c.drdx.data() + off, c.dsdx.data() + off, c.dtdx.data() + off,
            c.drdy.data() + off, c.dsdy.data() + off, c.dtdy.data() + off,
            c.drdz.data() + off, c.dsdz.data() + off, c.dtdz.data() + off};
  }
};

/// Reference derivatives of one element's values q.
inline void ref_deriv(const opr_raw& c, bool fixed, const double* q, vec& r, vec& s, vec& t) {
  const int32_t n = c.lx;
  const double *dx = c.Xh.deriv_x.data(), *dy = c.Xh.deriv_y.data(), *dz = c.Xh.deriv_z.data();
  r.assign(size_t(c.n3), 0.0);
  s = r;
  t = r;
  for (int32_t k = 0; k < n; ++k)
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) {
        const int64_t p = c.idx(i, j, k);
        r[p] = ref_sum(fixed, n, [&](int32_t l) { return dx[i + n * l] * q[c.idx(l, j, k)]; });
        s[p] = ref_sum(fixed, n, [&](int32_t l) { return dy[j + n * l] * q[c.idx(i, l, k)]; });
        t[p] = ref_sum(fixed, n, [&](int32_t l) { return dz[k + n * l] * q[c.idx(i, j, l)]; });
      }
}

/// dudxyz of u (ne elements) with the metric triple, into du.
inline void ref_dudxyz(const opr_raw& c, bool fixed, const double* u, const double* dr,
                       const double* ds, const double* dt, double* du, int32_t ne) {
  vec r, s, t;
  for (int32_t e = 0; e < ne; ++e) {
    const int64_t off = c.n3 * e;
    ref_deriv(c, fixed, u + off, r, s, t);
    for (int64_t p = 0; p < c.n3; ++p) {
      const int64_t g = off + p;
      du[g] = ((r[p] * dr[g] + ds[g] * s[p]) + dt[g] * t[p]) * c.coef.jacinv[g];
    }
  }
}

/// cdtp of x (ne elements of the range) with the metric triple read from element e0 on.
inline void ref_cdtp(const opr_raw& c, bool fixed, const double* x, const double* dr,
                     const double* ds, const double* dt, double* dtx, int32_t e0, int32_t ne) {
  const int32_t n = c.lx;
  const double *dxt = c.Xh.deriv_x_t.data(), *dyt = c.Xh.deriv_y_t.data(),
               *dzt = c.Xh.deriv_z_t.data(), *w3 = c.Xh.weight3.data();
  vec out(size_t(c.n3));
  for (int32_t e = 0; e < ne; ++e) {
    const int64_t off = c.n3 * e, moff = c.n3 * (e0 + e);
    // (x * w3) * metric at point q of the element.
    auto xm = [&](const double* m, int64_t q) { return (x[off + q] * w3[q]) * m[moff + q]; };
    for (int32_t k = 0; k < n; ++k)
      for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
          double o =
              ref_sum(fixed, n, [&](int32_t l) { return dxt[i + n * l] * xm(dr, c.idx(l, j, k)); });
          o = ref_add(fixed, o, n,
                      [&](int32_t l) { return dyt[j + n * l] * xm(ds, c.idx(i, l, k)); });
          o = ref_add(fixed, o, n,
                      [&](int32_t l) { return dzt[k + n * l] * xm(dt, c.idx(i, j, l)); });
          out[c.idx(i, j, k)] = o;
        }
    std::memcpy(dtx + off, out.data(), sizeof(double) * size_t(c.n3));
  }
}

/// conv1 of u by (vx, vy, vz) (ne elements of the range), metrics from element e0 on.
inline void ref_conv1(const opr_raw& c, bool fixed, const double* u, const double* vx,
                      const double* vy, const double* vz, double* du, int32_t e0, int32_t ne) {
  const coef_t& k = c.coef;
  vec r, s, t;
  for (int32_t e = 0; e < ne; ++e) {
    const int64_t off = c.n3 * e;
    ref_deriv(c, fixed, u + off, r, s, t);
    for (int64_t p = 0; p < c.n3; ++p) {
      const int64_t g = off + p, m = c.n3 * (e0 + e) + p;
      const double X = (k.drdx[m] * r[p] + k.dsdx[m] * s[p]) + k.dtdx[m] * t[p];
      const double Y = (k.drdy[m] * r[p] + k.dsdy[m] * s[p]) + k.dtdy[m] * t[p];
      const double Z = (k.drdz[m] * r[p] + k.dsdz[m] * s[p]) + k.dtdz[m] * t[p];
      du[g] = k.jacinv[m] * ((vx[g] * X + vy[g] * Y) + vz[g] * Z);
    }
  }
}

/// Equal bits at every position (NaN included).
inline ::testing::AssertionResult same_bits(const double* a, const double* b, int64_t n) {
  for (int64_t p = 0; p < n; ++p)
    if (std::memcmp(a + p, b + p, sizeof(double)) != 0)
      return ::testing::AssertionFailure() << "at " << p << ": " << a[p] << " vs " << b[p];
  return ::testing::AssertionSuccess();
}

}  // namespace vork::test
