// Velocity to weighted reference components: every member against the documented formula bit
// for bit, inputs left alone, dispatch by lx, an axis-aligned box, empty meshes.
#include "math/bcknd/cpu/cpu_set_convect_rst.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "math/bcknd/cpu/opr_cpu.hpp"
#include "math/opr_fixture.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using vork::test::opr_raw;

namespace {

using vec = std::vector<double>;

bool same(const vec& a, const vec& b) {
  return a.size() == b.size() && test::same_bits(a.data(), b.data(), int64_t(a.size()));
}
const double nan_v = std::numeric_limits<double>::quiet_NaN();

// Result arrays of nelv elements (NaN) and one spare element (a sentinel).
vec results(int64_t n3, int32_t nelv) {
  vec r(n3 * (nelv + 1), nan_v);
  for (int64_t p = n3 * nelv; p < int64_t(r.size()); ++p) r[p] = 1234.5;
  return r;
}

// Dispatcher and generic member at every lx against the formula; the inputs are unchanged.
TEST(SetConvectRst, MembersEqualTheFormula) {
  constexpr int32_t nelv = 3;
  for (int32_t lx = 1; lx <= 19; ++lx) {
    SCOPED_TRACE("lx = " + std::to_string(lx));
    opr_raw x(lx, nelv);
    const int64_t n3 = x.n3;
    vec cx = x.vx, cy = x.vy, cz = x.vz;
    cx.resize(n3 * (nelv + 1), 7.0), cy.resize(n3 * (nelv + 1), 7.0),
        cz.resize(n3 * (nelv + 1), 7.0);
    const vec cx0 = cx, cy0 = cy, cz0 = cz, rx0(x.coef.drdx.begin(), x.coef.drdx.end());
    static std::vector<int32_t> orders;
    orders.clear();
    opr_kernel_hook = [](const opr_kernel_call& c) {
      if (c.op == opr_kernel::set_convect_rst) orders.push_back(c.order);
    };
    vec cr = results(n3, nelv), cs = cr, ct = cr;
    opr_cpu_set_convect_rst(cr.data(), cs.data(), ct.data(), cx.data(), cy.data(), cz.data(), x.Xh,
                            x.coef);
    opr_kernel_hook = nullptr;
    EXPECT_EQ(orders, std::vector<int32_t>{lx >= 2 && lx <= 18 ? lx : 0});
    vec gr = results(n3, nelv), gs = gr, gt = gr;
    cpu_set_convect_rst_lx(gr.data(), gs.data(), gt.data(), cx.data(), cy.data(), cz.data(),
                           opr_metrics_at(x.coef, 0), x.Xh.weight3.data(), nelv, lx);
    const coef_t& c = x.coef;
    vec er = results(n3, nelv), es = er, et = er;
    for (int64_t q = 0; q < n3 * nelv; ++q) {
      const double w = x.Xh.weight3[q % n3];
      er[q] = w * ((cx[q] * c.drdx[q] + cy[q] * c.drdy[q]) + cz[q] * c.drdz[q]);
      es[q] = w * ((cx[q] * c.dsdx[q] + cy[q] * c.dsdy[q]) + cz[q] * c.dsdz[q]);
      et[q] = w * ((cx[q] * c.dtdx[q] + cy[q] * c.dtdy[q]) + cz[q] * c.dtdz[q]);
    }
    EXPECT_TRUE(same(cr, er) && same(cs, es) && same(ct, et));
    EXPECT_TRUE(same(gr, er) && same(gs, es) && same(gt, et));
    EXPECT_TRUE(same(cx, cx0) && same(cy, cy0) && same(cz, cz0));
    EXPECT_TRUE(same(vec(c.drdx.begin(), c.drdx.end()), rx0));
  }
}

// A zero velocity gives zeros; nelv = 0 writes nothing.
TEST(SetConvectRst, ZeroVelocityAndEmptyMesh) {
  for (int32_t lx : {4, 19}) {
    opr_raw x(lx, 2);
    const int64_t n3 = x.n3;
    const vec zero(2 * n3, 0.0);
    vec cr(2 * n3, nan_v), cs = cr, ct = cr;
    opr_cpu_set_convect_rst(cr.data(), cs.data(), ct.data(), zero.data(), zero.data(), zero.data(),
                            x.Xh, x.coef);
    for (const vec* a : {&cr, &cs, &ct})
      for (double v : *a) ASSERT_EQ(v, 0.0);
    x.msh.nelv = 0;
    vec e(n3, nan_v);
    opr_cpu_set_convect_rst(e.data(), e.data(), e.data(), zero.data(), zero.data(), zero.data(),
                            x.Xh, x.coef);
    for (double v : e) ASSERT_TRUE(std::isnan(v));
  }
}

// On an undeformed box the metric terms of s and t by x vanish: a velocity along x gives
// cs = ct = 0 exactly and cr = w3 * (cx * drdx). At lx = 2 and 3 the derivative matrices and
// the point coordinates are exact binary fractions, so the vanishing terms are exact zeros
// (at higher orders the rows of the derivative matrix sum to a rounding residue).
TEST(SetConvectRst, AxisAlignedBox) {
  for (int32_t lx : {2, 3}) {
    test::coef_chain ch;
    {
      test::stdio_capture quiet;
      test::box_mesh(ch.msh, 2, 1, 1);
      quiet.finish();
    }
    ch.build(lx);
    coef_t coef;
    coef.init_all(ch.gs);
    const int64_t n = ch.dof.size();
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    vec cx(n), zero(n, 0.0);
    for (auto& v : cx) v = d(gen);
    vec cr(n, nan_v), cs = cr, ct = cr;
    opr_cpu_set_convect_rst(cr.data(), cs.data(), ct.data(), cx.data(), zero.data(), zero.data(),
                            ch.Xh, coef);
    for (int64_t q = 0; q < n; ++q) {
      ASSERT_EQ(cs[q], 0.0);
      ASSERT_EQ(ct[q], 0.0);
      const double expect = ch.Xh.weight3[q % ch.Xh.lxyz] * (cx[q] * coef.drdx[q]);
      ASSERT_EQ(std::memcmp(&cr[q], &expect, sizeof(double)), 0);
    }
  }
}

}  // namespace
