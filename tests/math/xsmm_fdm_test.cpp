// The fast-diagonalisation apply of the small-matrix backend against the CPU apply on the
// solver's own bases (3-D and 2-D), the scaled intermediate it leaves in r, identity bases
// and empty meshes.
#include "math/fdm_xsmm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "math/bcknd/xsmm/tensor_xsmm.hpp"
#include "math/fdm.hpp"
#include "math/fdm_cpu.hpp"
#include "math/fdm_fixture.hpp"
#include "math/xsmm_fixture.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;
using test::xsmm_expect_close;
using test::xsmm_same;

}  // namespace

// On the bases and eigenvalue sums of a solver built on stretched boxes: e equals the CPU
// apply to rounding, and r holds (first transform of r) * d, the transform taken with the
// transposed bases (slot 1 in r, slot 0 in s and t), bit for bit.
TEST(XsmmFdm, MatchesTheCpuApplyAndLeavesTheScaledIntermediate) {
  const test::fdm_case cases[] = {
      {"3-D mixed ends", 4, 2, 2, 1, {1, 2, -3, 1, 2, -4}},
      {"2-D Dirichlet and natural", 5, 3, 2, 0, {1, 2, 1, 2, 0, 0}},
  };
  for (const auto& fc : cases) {
    SCOPED_TRACE(fc.name);
    const test::fdm_box fb(fc);
    const test::coef_chain& c = fb.c;
    const fdm_t& f = fb.f;
    const int32_t nl = f.nl(), dim = f.dim(), nelv = c.msh.nelv;
    ASSERT_EQ(dim, fc.nz == 0 ? 2 : 3);
    const int64_t nn = int64_t(nl) * nl, box = dim == 3 ? nn * nl : nn;
    const double* s = f.eigvec.data();
    const double* d = f.inv_eigsum.data();
    const vec r0 = test::xsmm_random((box * nelv), 3);

    vec r_x = r0, e_x(r0.size(), -7.0), r_c = r0, e_c(r0.size(), -7.0);
    fdm_do_fast_xsmm(e_x.data(), r_x.data(), s, d, nl, dim, nelv);
    fdm_do_fast_cpu(e_c.data(), r_c.data(), s, d, nl, dim, nelv);
    xsmm_expect_close(e_x, e_c, 1e-13);
    xsmm_expect_close(r_x, r_c, 1e-13);

    vec scaled(r0.size());
    for (int32_t el = 0; el < nelv; ++el) {
      const auto S = [&](int32_t dir, int32_t slot) { return s + nn * (slot + 2 * (dir + dim * el)); };
      double* out = scaled.data() + box * el;
      const double* in = r0.data() + box * el;
      if (dim == 3)
        tnsr3d_el_xsmm(out, nl, in, nl, S(0, 1), S(1, 0), S(2, 0));
      else
        tnsr2d_el_xsmm(out, nl, in, nl, S(0, 1), S(1, 0));
      for (int64_t p = 0; p < box; ++p) out[p] = out[p] * d[p + box * el];
    }
    EXPECT_TRUE(xsmm_same(r_x, scaled));
  }
}

// Identity bases and unit factors: e = r and r keeps its values; nelv 0 touches nothing.
TEST(XsmmFdm, IdentityBasesAndEmptyMesh) {
  for (int32_t dim : {3, 2}) {
    SCOPED_TRACE(dim);
    const int32_t nl = 5, nelv = 2;
    const int64_t nn = nl * nl, box = dim == 3 ? nn * nl : nn;
    vec s(size_t(nn) * 2 * dim * nelv, 0.0);
    for (int64_t m = 0; m < 2 * dim * nelv; ++m)
      for (int32_t i = 0; i < nl; ++i) s[size_t(nn * m + i * (nl + 1))] = 1.0;
    const vec d(size_t(box * nelv), 1.0), r0 = test::xsmm_random((box * nelv), 9);
    vec r = r0, e(r0.size(), -7.0);
    fdm_do_fast_xsmm(e.data(), r.data(), s.data(), d.data(), nl, dim, nelv);
    EXPECT_TRUE(xsmm_same(e, r0));
    EXPECT_TRUE(xsmm_same(r, r0));

    vec r_empty = r0, e_empty(r0.size(), -7.0);
    fdm_do_fast_xsmm(e_empty.data(), r_empty.data(), s.data(), d.data(), nl, dim, 0);
    EXPECT_TRUE(xsmm_same(r_empty, r0));
    EXPECT_TRUE(xsmm_same(e_empty, vec(r0.size(), -7.0)));
  }
}
