// The vector-machine dealiased scalar convection across ranks: every copy of a shared point
// holds the same value and the result equals the CPU form's, also with a rank that holds no
// elements (it still takes part in the sum).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "comm/comm.hpp"
#include "gs/gather_scatter.hpp"
#include "math/bcknd/cpu/cpu_convect_scalar.hpp"
#include "math/bcknd/sx/opr_sx.hpp"
#include "math/dealias_fixture.hpp"
#include "math/opr_fixture.hpp"
#include "support/box_mesh_split.hpp"

using namespace vork;

TEST(SxConvectScalar, SharedCopiesAgreeAndEqualCpu) {
  using vec = std::vector<double>;
  const std::vector<int32_t> counts = pe_size == 1   ? std::vector<int32_t>{4}
                                      : pe_size == 2 ? std::vector<int32_t>{3, 1}
                                                     : std::vector<int32_t>{2, 0, 1, 1};
  for (const auto& [lx_c, lx_f] : {std::pair{5, 7}, {4, 4}, {13, 19}}) {
    SCOPED_TRACE("lx = " + std::to_string(lx_c) + ", " + std::to_string(lx_f));
    test::dealias d([&](mesh_t& m) { test::box_mesh_split(m, 4, 1, 1, test::split_counts(counts)); },
                    lx_c, lx_f);
    const vec u = d.random(1), cr = d.random(2), cs = d.random(3), ct = d.random(4);
    vec sx(d.n_c(), std::numeric_limits<double>::quiet_NaN()), cpu = sx;
    opr_sx_convect_scalar(sx.data(), u.data(), cr.data(), cs.data(), ct.data(), d.ch.Xh, d.Xh_GL,
                          d.coef, d.coef_GL, d.intp);
    opr_cpu_convect_scalar(cpu.data(), u.data(), cr.data(), cs.data(), ct.data(), d.ch.Xh,
                           d.Xh_GL, d.coef, d.coef_GL, d.intp);
    EXPECT_TRUE(test::same_bits(sx.data(), cpu.data(), int64_t(sx.size())));
    vec hi = sx, lo = sx;
    d.ch.gs.op_vector(hi.data(), int32_t(hi.size()), GS_OP_MAX);
    d.ch.gs.op_vector(lo.data(), int32_t(lo.size()), GS_OP_MIN);
    EXPECT_TRUE(test::same_bits(hi.data(), sx.data(), int64_t(sx.size())));
    EXPECT_TRUE(test::same_bits(lo.data(), sx.data(), int64_t(sx.size())));
  }
}
