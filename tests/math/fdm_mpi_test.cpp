// Element lengths of the fast-diagonalisation solver exchanged with the face neighbour, with
// the two elements on one rank or on two (on four ranks two ranks hold none).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "comm/comm.hpp"
#include "math/fdm.hpp"
#include "mesh/linear_dist.hpp"
#include "support/coef_fixture.hpp"

using namespace vork;

namespace {

// Element 0 is [0,2] x [0,4] x [0,6]; element 1 is [2,5] x [0,4] x [0,6], its reference
// axes either aligned with element 0's or turned about z (r along +y, s along -x).
void two_elements(mesh_t& msh, bool rotated) {
  const linear_dist_t dist(2, pe_rank, pe_size, vork_comm);
  msh.init_nelv(3, dist.ip());
  const double xs[3] = {0.0, 2.0, 5.0};
  const auto vertex = [&](int32_t ix, int32_t iy, int32_t iz) {
    return point_t(xs[ix], 4.0 * iy, 6.0 * iz, 1 + ix + 3 * (iy + 2 * iz));
  };
  for (int32_t l = 0; l < dist.ip(); ++l) {
    const int32_t g = dist.start() + l;
    point_t p[8];
    for (int32_t v = 0; v < 8; ++v) {
      const int32_t a = v & 1, b = (v >> 1) & 1, c = (v >> 2) & 1;
      if (g == 0)
        p[v] = vertex(a, b, c);
      else if (!rotated)
        p[v] = vertex(1 + a, b, c);
      else
        p[v] = vertex(2 - b, a, c);
    }
    msh.add_hex(l, g + 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  }
  msh.finalize();
}

}  // namespace

TEST(FdmLengths, NeighbourLengthNormalToTheSharedFace) {
  // Per element (global order): own r, s, t; left r, s, t; right r, s, t.
  using lengths = std::array<double, 9>;
  struct row {
    bool rotated;
    lengths el[2];
  };
  const row rows[] = {
      {false, {{2, 4, 6, 0, 0, 0, 3, 0, 0}, {3, 4, 6, 2, 0, 0, 0, 0, 0}}},
      {true, {{2, 4, 6, 0, 0, 0, 3, 0, 0}, {4, 3, 6, 0, 0, 0, 0, 2, 0}}},
  };
  for (const auto& rw : rows) {
    SCOPED_TRACE(rw.rotated ? "rotated neighbour" : "aligned neighbour");
    test::coef_chain c;
    two_elements(c.msh, rw.rotated);
    c.build(4);
    c.msh.facet_type.assign(6 * c.msh.nelv, 1);
    fdm_t f;
    f.init(c.Xh, c.dof, c.gs);
    for (int32_t e = 0; e < c.msh.nelv; ++e) {
      const int32_t g = c.msh.offset_el + e;
      const lengths got = {f.len_own_r[e],  f.len_own_s[e],   f.len_own_t[e],
                           f.len_left_r[e], f.len_left_s[e],  f.len_left_t[e],
                           f.len_right_r[e], f.len_right_s[e], f.len_right_t[e]};
      for (int32_t q = 0; q < 9; ++q)
        EXPECT_NEAR(got[q], rw.el[g][q], 1e-13) << "element " << g << " length " << q;
    }
  }
}
