// Operator variants of the small-matrix backend on raw operands: the reference-velocity
// conversion against the CPU kernel and its special velocities, the rejection of non-cubic
// spaces, the 2-D local gradient, and the empty entry points.
#include "math/bcknd/xsmm/opr_xsmm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "math/bcknd/cpu/cpu_set_convect_rst.hpp"
#include "math/bcknd/xsmm/ax_helm_xsmm.hpp"
#include "math/opr_fixture.hpp"
#include "sem/coef.hpp"
#include "support/fatal.hpp"
#include "support/mxm_single_thread.hpp"

using namespace vork;
using vork::test::opr_raw;

namespace {

const bool single_thread = test::blas_single_thread();

using vec = std::vector<double>;

bool same(const vec& a, const vec& b) {
  return a.size() == b.size() && test::same_bits(a.data(), b.data(), int64_t(a.size()));
}

const double nan_v = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Against the CPU kernel bit for bit at fixed and generic orders; a zero velocity gives zeros
// and the velocity (1, 0, 0) the weighted x-metrics.
TEST(XsmmOperators, SetConvectRstEqualsTheCpuKernel) {
  for (int32_t lx : {2, 5, 19}) {
    SCOPED_TRACE("lx = " + std::to_string(lx));
    const int32_t nelv = 3;
    opr_raw x(lx, nelv);
    const int64_t n = x.n3 * nelv;
    vec cr(n, nan_v), cs = cr, ct = cr, wr = cr, ws = cr, wt = cr;
    opr_xsmm_set_convect_rst(cr.data(), cs.data(), ct.data(), x.vx.data(), x.vy.data(),
                             x.vz.data(), x.Xh, x.coef);
    opr_cpu_set_convect_rst(wr.data(), ws.data(), wt.data(), x.vx.data(), x.vy.data(), x.vz.data(),
                            x.Xh, x.coef);
    EXPECT_TRUE(same(cr, wr) && same(cs, ws) && same(ct, wt));

    const vec zero(n, 0.0), one(n, 1.0);
    opr_xsmm_set_convect_rst(cr.data(), cs.data(), ct.data(), zero.data(), zero.data(),
                             zero.data(), x.Xh, x.coef);
    for (const vec* a : {&cr, &cs, &ct})
      for (double v : *a) ASSERT_EQ(v, 0.0);

    opr_xsmm_set_convect_rst(cr.data(), cs.data(), ct.data(), one.data(), zero.data(), zero.data(),
                             x.Xh, x.coef);
    const coef_t& c = x.coef;
    for (int64_t q = 0; q < n; ++q) {
      const double w = x.Xh.weight3[q % x.n3];
      ASSERT_EQ(cr[q], w * c.drdx[q]) << q;
      ASSERT_EQ(cs[q], w * c.dsdx[q]) << q;
      ASSERT_EQ(ct[q], w * c.dtdx[q]) << q;
    }
  }
}

// A space that is not lx = ly = lz stops before any point is written (the loop would visit
// lx^3 points per element of arrays that hold fewer).
TEST(XsmmOperators, SetConvectRstRejectsNonCubicSpaces) {
  struct row { int32_t ly, lz; const char* msg; };
  const row rows[] = {
      {4, 1, "opr_xsmm_set_convect_rst: space must be 3-D with lx = ly = lz (lx = 4, ly = 4, lz = 1)"},
      {3, 4, "opr_xsmm_set_convect_rst: space must be 3-D with lx = ly = lz (lx = 4, ly = 3, lz = 4)"},
  };
  for (const auto& rw : rows) {
    opr_raw x(4, 2);
    x.Xh.ly = rw.ly;
    x.Xh.lz = rw.lz;
    vec cr(x.n3 * 2, nan_v), cs = cr, ct = cr;
    EXPECT_FATAL(opr_xsmm_set_convect_rst(cr.data(), cs.data(), ct.data(), x.vx.data(),
                                          x.vy.data(), x.vz.data(), x.Xh, x.coef),
                 rw.msg);
    for (double v : cr) ASSERT_TRUE(std::isnan(v));
  }
}

// ur = D u and us = u D^T: the identity gives D and D^T; a general u the sums along the first
// and the second index.
TEST(XsmmOperators, LocalGrad2) {
  for (int32_t n : {1, 3, 6}) {
    SCOPED_TRACE(n);
    const int32_t m = n + 1;
    std::mt19937_64 gen{unsigned(n)};
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    vec D(size_t(m) * m), Dt(D.size()), I(D.size(), 0.0), u(D.size());
    for (auto& v : D) v = d(gen);
    for (auto& v : u) v = d(gen);
    for (int32_t i = 0; i < m; ++i) {
      I[size_t(i) * (m + 1)] = 1.0;
      for (int32_t j = 0; j < m; ++j) Dt[j + size_t(m) * i] = D[i + size_t(m) * j];
    }
    vec ur(D.size(), nan_v), us(D.size(), nan_v);
    opr_xsmm_detail::local_grad2(ur.data(), us.data(), I.data(), n, D.data(), Dt.data());
    EXPECT_TRUE(same(ur, D));
    EXPECT_TRUE(same(us, Dt));
    opr_xsmm_detail::local_grad2(ur.data(), us.data(), u.data(), n, D.data(), Dt.data());
    for (int32_t i = 0; i < m; ++i)
      for (int32_t j = 0; j < m; ++j) {
        double r = 0.0, s = 0.0;
        for (int32_t k = 0; k < m; ++k) {
          r += D[i + m * k] * u[k + m * j];
          s += u[i + m * k] * D[j + m * k];
        }
        EXPECT_NEAR(ur[i + m * j], r, 1e-14);
        EXPECT_NEAR(us[i + m * j], s, 1e-14);
      }
  }
}

// Every empty entry point, the Helmholtz compute and its inherited vector form leave every
// array they are given bit for bit as it was.
TEST(XsmmOperators, EmptyEntriesLeaveTheirArgumentsUnchanged) {
  opr_raw x(4, 2);
  const int64_t n = x.n3 * 2;
  // Six arrays of distinct values; the entries receive them in order.
  std::vector<vec> a(6, vec(n));
  for (int32_t k = 0; k < 6; ++k)
    for (int64_t q = 0; q < n; ++q) a[k][q] = -1000.0 * (k + 1) - 0.25 * double(q);
  const std::vector<vec> before = a;
  const coef_t& c = x.coef;
  const ax_helm_xsmm_t ax;
  const int32_t order = x.lx - 1;
  struct entry { const char* name; std::function<void()> call; };
  const entry entries[] = {
      {"opr_xsmm_conv1",
       [&] { opr_xsmm_conv1(a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), x.Xh, c); }},
      {"opr_xsmm_cdtp",
       [&] { opr_xsmm_cdtp(a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), c); }},
      {"opr_xsmm_opgrad",
       [&] { opr_xsmm_opgrad(a[0].data(), a[1].data(), a[2].data(), a[3].data(), c); }},
      {"opr_xsmm_dudxyz",
       [&] { opr_xsmm_dudxyz(a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), c); }},
      {"local_grad3_xsmm",
       [&] {
         opr_xsmm_detail::local_grad3_xsmm(a[0].data(), a[1].data(), a[2].data(), a[3].data(),
                                           order, a[4].data(), a[5].data());
       }},
      {"ax_helm_xsmm_t::compute", [&] { ax.compute(a[0].data(), a[1].data(), c, x.msh, x.Xh); }},
      {"ax_helm_xsmm_t::compute_vector",
       [&] {
         ax.compute_vector(a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(),
                           a[5].data(), c, x.msh, x.Xh);
       }},
  };
  for (const auto& en : entries) {
    SCOPED_TRACE(en.name);
    en.call();
    for (int32_t k = 0; k < 6; ++k) EXPECT_TRUE(same(a[k], before[k])) << "array " << k;
  }
}
