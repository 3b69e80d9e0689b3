// The alignment measure of the symmetry conditions: strict at 0.001, only interior facet
// points, every point at two per direction, the one line of a 2-D facet.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bc/bc_fixture.hpp"
#include "bc/symmetry.hpp"

using namespace vork;
using vork::test::bc_box;

namespace {
// Position of facet point (a, b) of facet f of element e in the coef's facet arrays.
int64_t fpos(int32_t lx, int32_t a, int32_t b, int32_t f, int32_t e) {
  return a + static_cast<int64_t>(lx) * (b + static_cast<int64_t>(lx) * (f + 6 * e));
}
}  // namespace

// One interior normal of facet 0 at lx = 13 (121 interior points) is tilted so that the mean
// deviation from x is exactly 0.001: not aligned. A hair less aligns; deviations on the
// facet's edges do not count.
TEST(Symmetry, AlignmentIsStrict) {
  bc_box box;
  box.build(1, 1, 1, 13);
  // The deviation s of one point (a multiple of 2^-53 below 1/2, as every deviation of a
  // normal in [1/2, 1) is) whose mean over 121 points rounds to 0.001 exactly.
  double s = 0.0;
  const double base = std::round(0.121 * 0x1p53);
  for (int d = 0; d < 4 && s == 0.0; ++d)
    for (double k : {base + d, base - d})
      if ((k * 0x1p-53) / 121.0 == 0.001) s = k * 0x1p-53;
  ASSERT_NE(s, 0.0);
  struct row {
    double deviation;
    bool edges_tilted;
    bool aligned;
  };
  for (const row& r : {row{s, false, false}, row{s - 0x1p-40, false, true},
                       row{0.0, true, true}}) {
    for (int32_t a = 0; a < 13; ++a)
      for (int32_t b = 0; b < 13; ++b) {
        const bool edge = a == 0 || b == 0 || a == 12 || b == 12;
        box.coef.nx[fpos(13, a, b, 0, 0)] = edge && r.edges_tilted ? -0.5 : -1.0;
      }
    box.coef.nx[fpos(13, 3, 4, 0, 0)] = -(1.0 - r.deviation);
    symmetry_t sym;
    sym.init_from_components(box.coef);
    sym.mark_facet(0, 0);
    sym.finalize();
    if (r.deviation == s) EXPECT_EQ(sym.get_normal_axis(0, 0)[0], 0.001);
    EXPECT_EQ(sym.bc_x.marked_facet.size(), r.aligned ? 1 : 0) << r.deviation;
  }
}

// Two points per direction (no interior facet points) and 2-D meshes still sort their
// facets: each side constrains its own component.
TEST(Symmetry, LowOrderAndPlaneMeshesAlign) {
  struct row {
    int32_t nz, lx, facets;
  };
  for (const row& r : {row{1, 2, 6}, row{0, 2, 4}, row{0, 4, 4}}) {
    SCOPED_TRACE("nz " + std::to_string(r.nz) + " lx " + std::to_string(r.lx));
    bc_box box;
    box.build(1, 1, r.nz, r.lx);
    symmetry_t sym;
    sym.init_from_components(box.coef);
    for (int32_t f = 0; f < r.facets; ++f) sym.mark_facet(f, 0);
    sym.finalize();
    EXPECT_EQ(sym.bc_x.marked_facet.size(), 2);
    EXPECT_EQ(sym.bc_y.marked_facet.size(), 2);
    EXPECT_EQ(sym.bc_z.marked_facet.size(), r.facets == 6 ? 2 : 0);
    for (int32_t f = 0; f < r.facets; ++f) {
      const auto s = sym.get_normal_axis(f, 0);
      EXPECT_EQ(s[f / 2], 0.0) << f;
    }
  }
}
