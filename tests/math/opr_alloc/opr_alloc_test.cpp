// Heap requests of the per-order operator kernels: none in the fixed-order members, one per
// work array and call in the generic ones (also on an empty range).
#include <gtest/gtest.h>

#include <cstdint>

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
