// Heap requests of the per-order operator kernels: none in the fixed-order members, one per
// work array and call in the generic ones (also on an empty range). Of the operator layer once
// warmed up: div_r4 none (its temporary from the scratch pool), convect_rk4 none of its own
// (only what the interpolation and the scalar convection it calls take), lambda2 one buffer
// per call whatever the element count.
#include <gtest/gtest.h>

#include <cstdint>

#include "field/field.hpp"
#include "math/operators.hpp"
#include "math/operators_fixture.hpp"
#include "math/opr_fixture.hpp"
#include "support/alloc_counter.hpp"

using namespace vork;
using test::opr_raw;
using test::vec;

TEST(OprAlloc, FixedMembersNoneGenericOnePerWorkArray) {
  for (int32_t lx = 1; lx <= 16; ++lx) {
    SCOPED_TRACE(::testing::Message() << "lx = " << lx);
    opr_raw c(lx, 3);
    const coef_t& k = c.coef;
    const space_t& X = c.Xh;
    vec o(size_t(c.n3 * c.nelv));
    const bool fixed = lx >= 2 && lx <= 14;
    for (int32_t ne : {0, 3}) {
      SCOPED_TRACE(::testing::Message() << "elements " << ne);
      // Through the entries and dispatchers: the fixed member where there is one.
      const int32_t e1 = ne - 1;
      EXPECT_EQ(test::allocations_in([&] {
                  opr_cpu_cdtp(o.data(), c.u.data(), k.drdx.data(), k.dsdx.data(), k.dtdx.data(), k,
                               0, e1);
                }),
                fixed ? 0 : 2);
      EXPECT_EQ(test::allocations_in([&] {
                  opr_cpu_conv1(o.data(), c.u.data(), c.vx.data(), c.vy.data(), c.vz.data(), X, k,
                                0, e1);
                }),
                fixed ? 0 : 3);
      EXPECT_EQ(test::allocations_in([&] {
                  cpu_dudxyz_kernel(o.data(), c.u.data(), k.drdx.data(), k.dsdx.data(),
                                    k.dtdx.data(), X.deriv_x.data(), X.deriv_y.data(),
                                    X.deriv_z.data(), k.jacinv.data(), ne, lx);
                }),
                fixed ? 0 : 1);
      // The generic members called directly.
      EXPECT_EQ(test::allocations_in([&] {
                  cpu_cdtp_lx(o.data(), c.u.data(), k.drdx.data(), k.dsdx.data(), k.dtdx.data(),
                              X.deriv_x_t.data(), X.deriv_y_t.data(), X.deriv_z_t.data(),
                              X.weight3.data(), ne, lx);
                }),
                2);
      EXPECT_EQ(test::allocations_in([&] {
                  cpu_conv1_lx(o.data(), c.u.data(), c.vx.data(), c.vy.data(), c.vz.data(),
                               X.deriv_x.data(), X.deriv_y.data(), X.deriv_z.data(), c.metrics(),
                               k.jacinv.data(), ne, lx);
                }),
                3);
      EXPECT_EQ(test::allocations_in([&] {
                  cpu_dudxyz_lx(o.data(), c.u.data(), k.drdx.data(), k.dsdx.data(), k.dtdx.data(),
                                X.deriv_x.data(), X.deriv_y.data(), X.deriv_z.data(),
                                k.jacinv.data(), ne, lx);
                }),
                1);
    }
    // The whole-mesh dudxyz entry.
    EXPECT_EQ(test::allocations_in([&] {
                opr_cpu_dudxyz(o.data(), c.u.data(), k.drdx.data(), k.dsdx.data(), k.dtdx.data(),
                               k);
              }),
              fixed ? 0 : 1);
  }
}

TEST(OperatorsAlloc, DivergenceFromThePool) {
  for (int32_t lx : {3, 5, 8}) {
    SCOPED_TRACE(::testing::Message() << "lx = " << lx);
    test::box_ops b(lx, true);
    const vec &x = b.ch.dof.x, &y = b.ch.dof.y, &z = b.ch.dof.z;
    vec r(static_cast<size_t>(b.n));
    div_r4(r.data(), x.data(), y.data(), z.data(), b.coef);
    EXPECT_EQ(test::allocations_in([&] { div_r4(r.data(), x.data(), y.data(), z.data(), b.coef); }),
              0);
  }
}

TEST(OperatorsAlloc, RungeKuttaStepTakesNothingOfItsOwn) {
  test::oifs_box o(6, 9, 3);
  o.velocity(1.0);
  field_t phi;
  o.b.field(phi, o.b.random(1));
  o.step(phi, 0.01);
  // What one stage's interpolation and scalar convection take by themselves.
  vec ugl(static_cast<size_t>(o.n_GL)), du(static_cast<size_t>(o.b.n));
  const long map =
      test::allocations_in([&] { o.intp.map(ugl.data(), phi.x(), o.b.nelv, o.Xh_GL); });
  const long conv = test::allocations_in([&] {
    convect_scalar(du.data(), ugl.data(), o.cr, o.cs, o.ct, o.b.ch.Xh, o.Xh_GL, o.b.coef, o.coef_GL,
                   o.intp);
  });
  EXPECT_EQ(test::allocations_in([&] { o.step(phi, 0.01); }), 4 * (map + conv));
}

TEST(OperatorsAlloc, Lambda2OneBufferPerCall) {
  for (int32_t lx = 2; lx <= 18; ++lx) {
    SCOPED_TRACE(::testing::Message() << "lx = " << lx);
    test::box_ops b(lx, false, 2, 1, 1);
    field_t u, v, w, l2;
    b.field(u, b.random(2));
    b.field(v, b.random(3));
    b.field(w, b.random(4));
    l2.init_external_dof(b.ch.dof);
    EXPECT_EQ(test::allocations_in([&] { lambda2(l2, u, v, w, b.coef); }), 1);
  }
}
