// Heap requests of the operator kernels: the fixed members of the gradient and of the
// velocity conversion make none, the generic members a fixed number per call, not per element.
// The convection kernels' per-element maps take the tensor product's two work arrays each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "math/bcknd/cpu/cpu_convect_scalar.hpp"
#include "math/bcknd/cpu/cpu_opgrad.hpp"
#include "math/bcknd/cpu/cpu_set_convect_rst.hpp"
#include "math/opr_fixture.hpp"
#include "sem/coef.hpp"
#include "sem/interpolation.hpp"
#include "support/alloc_counter.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

TEST(OpgradAlloc, FixedNoneGenericThreePerCall) {
  constexpr int32_t nelv = 3;
  for (int32_t lx : {2, 5, 18, 1, 19}) {
    SCOPED_TRACE("lx = " + std::to_string(lx));
    const bool fixed = lx >= 2 && lx <= 18;
    test::opr_raw x(lx, nelv);
    const vec& u = x.u;
    vec ux(u.size()), uy(u.size()), uz(u.size());
    const long per_call = fixed ? 0 : 3;
    EXPECT_EQ(test::allocations_in([&] {
                opr_cpu_opgrad(ux.data(), uy.data(), uz.data(), u.data(), x.coef, 0, nelv - 1);
              }),
              per_call);
    EXPECT_EQ(test::allocations_in(
                  [&] { opr_cpu_opgrad(ux.data(), uy.data(), uz.data(), u.data(), x.coef, 1, 1); }),
              per_call);
    // An empty range: the generic member still takes and returns its blocks.
    EXPECT_EQ(test::allocations_in(
                  [&] { opr_cpu_opgrad(ux.data(), uy.data(), uz.data(), u.data(), x.coef, 2, 1); }),
              per_call);
  }
}

TEST(SetConvectRstAlloc, NoMemberAllocates) {
  for (int32_t lx : {2, 9, 18, 19}) {
    test::opr_raw x(lx, 2);
    const vec& c = x.vx;
    vec r(c.size()), s(c.size()), t(c.size());
    EXPECT_EQ(test::allocations_in([&] {
                opr_cpu_set_convect_rst(r.data(), s.data(), t.data(), c.data(), c.data(), c.data(),
                                        x.Xh, x.coef);
              }),
              0);
  }
}

TEST(ConvectScalarAlloc, FourPerGenericCallBesidesTheMaps) {
  test::coef_chain ch;
  {
    test::stdio_capture quiet;
    test::box_mesh(ch.msh, 3, 1, 1);
    quiet.finish();
  }
  ch.build(4);
  coef_t coef;
  coef.init_all(ch.gs);
  const int32_t nelv = ch.msh.nelv;
  for (int32_t lx_f : {6, 19}) {
    SCOPED_TRACE("lx_f = " + std::to_string(lx_f));
    space_t Xh_GL;
    Xh_GL.init(GL, lx_f, lx_f, lx_f);
    coef_t coef_GL;
    coef_GL.init_empty(Xh_GL, ch.msh);
    interpolator_t intp;
    intp.init(Xh_GL, ch.Xh);
    const vec f(int64_t(Xh_GL.lxyz) * nelv, 0.25);
    vec du(ch.dof.size()), scratch(ch.dof.size());
    // What the maps, the sum and the scaling take by themselves.
    const long around = test::allocations_in([&] {
      for (int32_t e = 0; e < nelv; ++e)
        intp.map(scratch.data() + ch.Xh.lxyz * e, f.data(), 1, ch.Xh);
      ch.gs.op_r4(scratch.data(), ch.dof.size(), GS_OP_ADD);
    });
    EXPECT_EQ(around, 0);  // the maps work on the tensor kernels' stack buffers
    const long got = test::allocations_in([&] {
      opr_cpu_convect_scalar(du.data(), f.data(), f.data(), f.data(), f.data(), ch.Xh, Xh_GL, coef,
                             coef_GL, intp);
    });
    EXPECT_EQ(got, around + (lx_f <= 18 ? 0 : 4));
  }
}

// The counter's own allocation forms: the non-throwing ones are counted like the rest and
// freed by the same deletes (a stable sort's buffer is taken with them).
TEST(AllocCounter, NothrowFormsCountedAndFreedAlike) {
  EXPECT_EQ(test::allocations_in([] {
              double* p = new (std::nothrow) double[8];
              p[7] = 1.0;
              delete[] p;
              int* q = new (std::nothrow) int(3);
              delete q;
            }),
            2);
  std::vector<int> keys(64);
  for (int i = 0; i < 64; ++i) keys[i] = (i * 37) % 11;
  EXPECT_GE(test::allocations_in([&] {
              std::stable_sort(keys.begin(), keys.end(), [](int a, int b) { return a < b; });
            }),
            1);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

}  // namespace
