// Dealiased scalar convection on a Gauss fine space over a GLL coarse space: fixed and generic
// members agree bit for bit, zero and constant cases, the convective derivative of x along x,
// and equal copies of shared points across ranks, also with a rank that holds no elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "comm/comm.hpp"
#include "gs/gather_scatter.hpp"
#include "math/bcknd/cpu/cpu_convect_scalar.hpp"
#include "math/bcknd/cpu/cpu_set_convect_rst.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "math/dealias_fixture.hpp"
#include "math/opr_fixture.hpp"
#include "sem/coef.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"
#include "support/box_mesh.hpp"
#include "support/box_mesh_split.hpp"
#include "support/coef_fixture.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;
using test::dealias;

bool same(const vec& a, const vec& b) {
  return a.size() == b.size() && test::same_bits(a.data(), b.data(), int64_t(a.size()));
}

void deformed_box(mesh_t& m) { test::box_mesh(m, 2, 2, 1, test::box_options{.deformed = true}); }

}  // namespace

// Fine orders 2..18 run their fixed member, 19 the generic one; fixed and generic members give
// the same bits, and whatever du held before does not show. The elements live on rank 0 (the
// others take part with none), so no sum across ranks enters the comparison.
TEST(ConvectScalar, FixedEqualsGeneric) {
  for (int32_t lx_f = 2; lx_f <= 19; ++lx_f) {
    SCOPED_TRACE("lx_f = " + std::to_string(lx_f));
    const int32_t lx_c = std::max(2, (2 * lx_f + 1) / 3);
    dealias d([](mesh_t& m) { test::box_mesh_split(m, 2, 2, 1, test::split_counts({4})); }, lx_c,
              lx_f);
    const vec u = d.random_fine(1), cr = d.random_fine(2), cs = d.random_fine(3),
              ct = d.random_fine(4);
    static std::vector<int32_t> orders;
    orders.clear();
    opr_kernel_hook = [](const opr_kernel_call& c) {
      if (c.op == opr_kernel::convect_scalar) orders.push_back(c.order);
    };
    vec du(d.n_c(), std::numeric_limits<double>::quiet_NaN());
    d.run(du, u, cr, cs, ct);
    opr_kernel_hook = nullptr;
    EXPECT_EQ(orders, std::vector<int32_t>{lx_f <= 18 ? lx_f : 0});
    vec gen(d.n_c(), 1e300);
    cpu_convect_scalar_lx(gen.data(), u.data(), cr.data(), cs.data(), ct.data(),
                          d.Xh_GL.deriv_x.data(), d.Xh_GL.deriv_y.data(), d.Xh_GL.deriv_z.data(),
                          d.ch.Xh, d.coef, d.intp, d.ch.msh.nelv, lx_f);
    EXPECT_TRUE(same(du, gen));
    vec again(d.n_c());
    d.run(again, u, cr, cs, ct);
    EXPECT_TRUE(same(du, again)) << "repeat";
    for (double v : du) ASSERT_TRUE(std::isfinite(v));
  }
}

// A zero velocity gives du = 0 exactly; a constant scalar in a random velocity gives du = 0 up
// to rounding.
TEST(ConvectScalar, ZeroVelocityAndConstantScalar) {
  dealias d(deformed_box, 6, 9);
  const vec zero(d.n_f(), 0.0), u = d.random_fine(5), cx = d.random_fine(6), cy = d.random_fine(7),
                                cz = d.random_fine(8), one(d.n_f(), 3.5);
  vec cr(d.n_f()), cs(d.n_f()), ct(d.n_f());
  opr_cpu_set_convect_rst(cr.data(), cs.data(), ct.data(), cx.data(), cy.data(), cz.data(), d.Xh_GL,
                          d.coef_GL);
  vec du(d.n_c(), 1.0);
  d.run(du, u, zero, zero, zero);
  for (double v : du) ASSERT_EQ(v, 0.0);
  d.run(du, one, cr, cs, ct);
  for (double v : du) ASSERT_LT(std::abs(v), 1e-12);
}

// On an affine box, u = x advected by the velocity (1, 0, 0) (through the reference components
// of the fine space) has the convective derivative 1 at every coarse point.
TEST(ConvectScalar, DerivativeOfXAlongX) {
  for (int32_t lx_c : {4, 8}) {
    const int32_t lx_f = 3 * lx_c / 2;
    dealias d([](mesh_t& m) { test::box_mesh(m, 3, 2, 1); }, lx_c, lx_f);
    const int32_t nelv = d.ch.msh.nelv;
    vec u(d.n_f()), cx(d.n_f(), 1.0), zero(d.n_f(), 0.0), cr(d.n_f()), cs(d.n_f()), ct(d.n_f());
    d.intp.map(u.data(), d.ch.dof.x.data(), nelv, d.Xh_GL);
    opr_cpu_set_convect_rst(cr.data(), cs.data(), ct.data(), cx.data(), zero.data(), zero.data(),
                            d.Xh_GL, d.coef_GL);
    vec du(d.n_c());
    d.run(du, u, cr, cs, ct);
    for (double v : du) ASSERT_NEAR(v, 1.0, 1e-12);
  }
}

// Every copy of a shared point holds the same value, on one rank and across ranks; one rank
// of a multi-rank run holds no elements and still takes part in the sum.
TEST(ConvectScalar, SharedCopiesAgree) {
  const std::vector<int32_t> counts = pe_size == 1   ? std::vector<int32_t>{4}
                                      : pe_size == 2 ? std::vector<int32_t>{4, 0}
                                                     : std::vector<int32_t>{2, 0, 1, 1};
  dealias d([&](mesh_t& m) { test::box_mesh_split(m, 4, 1, 1, test::split_counts(counts)); }, 5, 7);
  const vec u = d.random_fine(9), cr = d.random_fine(10), cs = d.random_fine(11),
            ct = d.random_fine(12);
  vec du(d.n_c());
  d.run(du, u, cr, cs, ct);
  vec hi = du, lo = du;
  d.ch.gs.op_vector(hi.data(), int32_t(hi.size()), GS_OP_MAX);
  d.ch.gs.op_vector(lo.data(), int32_t(lo.size()), GS_OP_MIN);
  EXPECT_TRUE(same(hi, du));
  EXPECT_TRUE(same(lo, du));
}
