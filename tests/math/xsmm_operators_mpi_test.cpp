// The curl and the scalar convection of the small-matrix backend on meshes split over the
// ranks: both run their weighting, gather-scatter sum and mass division over whatever the
// steps without the library leave, on every rank, also on a rank without elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "comm/comm.hpp"
#include "gs/gather_scatter.hpp"
#include "math/bcknd/xsmm/opr_xsmm.hpp"
#include "math/dealias_fixture.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/box_mesh_split.hpp"
#include "support/coef_fixture.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

const double nan_v = std::numeric_limits<double>::quiet_NaN();

// Elements of a 4 x 1 x 1 box per rank; on several ranks one rank holds none.
std::vector<int32_t> counts() {
  return pe_size == 1   ? std::vector<int32_t>{4}
         : pe_size == 2 ? std::vector<int32_t>{3, 1}
                        : std::vector<int32_t>{1, 2, 0, 1};
}

}  // namespace

// The physical derivative writes nothing, so each component is work1 - work2 as they were on
// entry; weighting by B, summing at shared points and dividing by the summed mass give that
// difference back at every point, interior and shared, on every rank.
TEST(XsmmOperators, CurlOfConstantWorkArraysIsTheirDifference) {
  test::coef_chain ch;
  {
    test::stdio_capture quiet;
    test::box_mesh_split(ch.msh, 4, 1, 1, test::split_counts(counts()));
    quiet.finish();
  }
  ch.build(4);
  coef_t coef;
  coef.init_all(ch.gs);
  const int64_t n = ch.dof.size();
  const double a = 3.25, b = 1.0 / 3.0;
  vec u1(n, 0.5), u2(n, -2.0), u3(n, 7.0), work1(n, a), work2(n, b);
  vec w1(n, nan_v), w2 = w1, w3 = w1;
  opr_xsmm_curl(w1.data(), w2.data(), w3.data(), u1.data(), u2.data(), u3.data(), work1.data(),
                work2.data(), coef);
  for (const vec* w : {&w1, &w2, &w3})
    for (int64_t q = 0; q < n; ++q) ASSERT_NEAR((*w)[q], a - b, 4e-15) << q;
  for (int64_t q = 0; q < n; ++q) {
    ASSERT_EQ(work1[q], a);
    ASSERT_EQ(work2[q], b);
  }
}

// The Gauss-point term is zero in this build: du is zero at every point whatever it held,
// after the mapping, the sum at shared points and the mass division.
TEST(XsmmOperators, ConvectScalarOfTheZeroWorkArrayIsZero) {
  test::dealias d([](mesh_t& m) { test::box_mesh_split(m, 4, 1, 1, test::split_counts(counts())); },
                  5, 7);
  const vec u = d.random_fine(1), cr = d.random_fine(2), cs = d.random_fine(3),
            ct = d.random_fine(4);
  vec du(d.n_c(), nan_v);
  opr_xsmm_convect_scalar(du.data(), u.data(), cr.data(), cs.data(), ct.data(), d.ch.Xh, d.Xh_GL,
                          d.coef, d.coef_GL, d.intp);
  for (double v : du) ASSERT_EQ(v, 0.0);
  vec hi = du;
  d.ch.gs.op_vector(hi.data(), int32_t(hi.size()), GS_OP_MAX);
  EXPECT_EQ(hi, du);
}
