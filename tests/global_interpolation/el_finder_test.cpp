/*
 * Tests two finders that list the elements which may hold a point, one searching a tree and one a
 * regular grid of boxes. finders_t builds both from the same coordinates, and the shared tests
 * drive them through el_finder_t. A list may contain extra elements but must not miss the true
 * one. Batch queries return one flat stack and a count per point, which split cuts back into
 * lists. The remaining tests cover the grid's index arithmetic, size limits and empty inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "global_interpolation/aabb_el_finder.hpp"
#include "global_interpolation/cartesian_el_finder.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {
// The point at reference coordinates (r, s, t) of a straight-sided hexahedron: the trilinear
// blend of its vertices (vertex i + 2j + 4k at corner (i, j, k)).
std::array<double, 3> trilinear(const element_t& hex, double r, double s, double t) {
  std::array<double, 3> p{0, 0, 0};
  for (int v = 0; v < 8; ++v) {
    // Each bit of v picks the side of one axis. At r = s = t = -1 vertex 0 weighs 2 * 2 * 2 / 8 =
    // 1 and the others 0. The weights sum to 1 everywhere in the element.
    const double w = ((v & 1) ? 1 + r : 1 - r) * ((v & 2) ? 1 + s : 1 - s) *
                     ((v & 4) ? 1 + t : 1 - t) / 8.0;
    for (int d = 0; d < 3; ++d) p[d] += w * hex.point(v)->x[d];
  }
  return p;
}

// The per-point candidate lists of a batch.
std::vector<std::vector<int32_t>> split(stack_i4_t& all, const std::vector<int32_t>& counts) {
  std::vector<std::vector<int32_t>> out;
  // Offset of the current point's first entry. Counts of 2, 0 and 1 give the ranges [0, 2), [2, 2)
  // and [2, 3).
  int32_t k = 0;
  for (int32_t c : counts) {
    out.emplace_back(all.data() + k, all.data() + k + c);
    k += c;
  }
  // Entries left over, such as stale ones from an earlier query, would make the sizes differ.
  EXPECT_EQ(k, all.size());
  return out;
}

struct finders_t {
  aabb_el_finder_t tree;
  cartesian_el_finder_t grid;
  finders_t(test::coef_chain& ch, double padding, int32_t n_boxes) {
    // The two init calls end differently: the grid takes the box count before the padding.
    // Swapping them would still compile through implicit conversion.
    tree.init(ch.dof.x.data(), ch.dof.y.data(), ch.dof.z.data(), ch.msh.nelv, ch.Xh, padding);
    grid.init(ch.dof.x.data(), ch.dof.y.data(), ch.dof.z.data(), ch.msh.nelv, ch.Xh, n_boxes,
              padding);
  }
  // The pointers refer to members, so they are valid only while this object lives.
  std::vector<el_finder_t*> both() { return {&tree, &grid}; }
};
}  // namespace

TEST(ElFinder, TrueElementIsAlwaysACandidate) {
  test::coef_chain ch;
  test::box_mesh(ch.msh, 4, 4, 4, test::box_options{.deformed = true});
  ch.build(4);
  // The interpolation's grid size: 64 elements give 3 boxes per point count.
  const int32_t n_boxes = std::min(
      std::max(static_cast<int32_t>(std::pow(ch.msh.nelv, 0.3333333333333333)) * 4, 2), 300);
  // The computed cube root of 64 lands just under 4 and the cast cuts it to 3, hence 3 * 4 = 12
  // and not 16.
  EXPECT_EQ(n_boxes, 12);
  finders_t f(ch, 0.01, n_boxes);

  std::mt19937 gen(3);
  std::uniform_real_distribution<double> ref(-1.0, 1.0);
  const int32_t n = 10000;
  std::vector<double> pts;
  std::vector<int32_t> owner;
  for (int32_t i = 0; i < n; ++i) {
    const auto e = static_cast<int32_t>(gen() % ch.msh.nelv);
    // Building the point from element e makes its owner known without any search.
    const auto p = trilinear(*ch.msh.elements[e].e, ref(gen), ref(gen), ref(gen));
    pts.insert(pts.end(), p.begin(), p.end());
    owner.push_back(e);
  }
  for (el_finder_t* fi : f.both()) {
    stack_i4_t all;
    all.init();
    all.push(99);  // cleared first
    std::vector<int32_t> counts(n, -1);
    fi->find_candidates_batch(pts.data(), n, all, counts.data());
    const auto lists = split(all, counts);
    for (int32_t i = 0; i < n; ++i) {
      // Membership is tested, not equality, since neighbouring elements may be listed too.
      ASSERT_NE(std::find(lists[i].begin(), lists[i].end(), owner[i]), lists[i].end()) << i;
    }
    // The single-point query gives the same candidates (as a set).
    for (int32_t i = 0; i < 50; ++i) {
      point_t p;
      p.init_array(&pts[3 * i]);
      stack_i4_t one;
      one.init();
      fi->find_candidates(p, one);
      std::vector<int32_t> a(one.data(), one.data() + one.size()), b = lists[i];
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b);
    }
    // n = 0 only clears the output.
    all.push(5);
    fi->find_candidates_batch(pts.data(), 0, all, counts.data());
    EXPECT_EQ(all.size(), 0);
    // The empty batch must leave counts alone, so the first entry still holds the value from the
    // full batch.
    EXPECT_EQ(counts[0], lists[0].size());
  }
}

TEST(ElFinder, FacesAndPaddedBoxes) {
  test::coef_chain ch;
  test::box_mesh(ch.msh, 2, 1, 1);
  ch.build(3);
  finders_t f(ch, 0.0, 4);
  // x = 1 is the face between the two elements. Even with zero padding both must be found.
  const double shared[3] = {1.0, 0.5, 0.25};
  for (el_finder_t* fi : f.both()) {
    stack_i4_t all;
    all.init();
    int32_t count = 0;
    fi->find_candidates_batch(shared, 1, all, &count);
    std::vector<int32_t> got(all.data(), all.data() + all.size());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int32_t>{0, 1}));
  }
  // The tree finder appends to the caller's stack; the grid finder clears it first.
  point_t p(1.0, 0.5, 0.25);
  stack_i4_t s;
  s.init();
  s.push(-5);
  f.tree.find_candidates(p, s);
  EXPECT_EQ(s.size(), 3);
  EXPECT_EQ(s.data()[0], -5);
  // The stack holds three entries here and ends with two. Code that reuses a stack through
  // el_finder_t must clear it itself, because only one of the finders does so.
  f.grid.find_candidates(p, s);
  EXPECT_EQ(s.size(), 2);

  // A point on a face of a padded box is a candidate of the tree finder.
  aabb_el_finder_t padded;
  padded.init(ch.dof.x.data(), ch.dof.y.data(), ch.dof.z.data(), 2, ch.Xh, 0.1);
  // Padding the stored box again gives the outer limit the finder accepts: a point exactly on its
  // upper x and lower z faces is found, and one 1e-9 below its lower x face is not.
  const aabb_t b0 = get_aabb(padded.elem_aabb[0], 0.1);
  const double face[3] = {b0.max[0], 0.5, b0.min[2]};
  stack_i4_t all;
  all.init();
  int32_t count = 0;
  padded.find_candidates_batch(face, 1, all, &count);
  EXPECT_EQ(count, 2);
  const double beyond[3] = {b0.min[0] - 1e-9, 0.5, 0.5};
  padded.find_candidates_batch(beyond, 1, all, &count);
  EXPECT_EQ(count, 0);
}

TEST(CartesianElFinder, BoxIndices) {
  test::coef_chain ch;
  test::box_mesh(ch.msh, 1, 1, 1);
  ch.build(2);
  cartesian_el_finder_t g;
  g.init(ch.dof.x.data(), ch.dof.y.data(), ch.dof.z.data(), 1, ch.Xh, 4, 0.0);
  // The table below relies on exactly these bounds and this width, so a mismatch ends the test at
  // once.
  ASSERT_EQ(g.min_x, 0.0);
  ASSERT_EQ(g.max_x, 1.0);
  ASSERT_EQ(g.x_res, 0.25);
  const double inf = std::numeric_limits<double>::infinity();
  struct row_t {
    const char* what;
    double x;
    int32_t index;  // -1 below, 4 above: no candidates
  };
  // In box widths from min_x, 0.3 is 1.2 and falls in box 1. The end boxes also take points up to
  // a limit outside: -1.5 goes to box 0 and 4.9996 to box 3, while -2 gives -1 and 5 gives 4.
  const std::vector<row_t> rows = {
      {"on max_x: the last box", 1.0, 3},
      {"inside", 0.3, 1},
      {"1.5 widths below min_x: the first box", -0.375, 0},
      {"just under one width above: the last box", 1.2499, 3},
      {"two widths below", -0.5, -1},
      {"one width above", 1.25, 4},
      {"huge", 1e300, 4},
      {"minus huge", -1e300, -1},
      {"infinite", inf, 4},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), -1},
  };
  for (const row_t& r : rows) {
    EXPECT_EQ(g.compute_xyz_idxs(r.x, 0.5, 0.5)[0], r.index) << r.what;
    EXPECT_EQ(g.compute_xyz_idxs(0.5, r.x, 0.5)[1], r.index) << r.what;
    // x and y are checked through the index function, z through a whole query, so out-of-range
    // indices must also yield an empty list rather than a bad lookup.
    const double p[3] = {0.5, 0.5, r.x};
    stack_i4_t all;
    all.init();
    int32_t count = -1;
    g.find_candidates_batch(p, 1, all, &count);
    const bool inside = r.index >= 0 && r.index < 4;
    EXPECT_EQ(count, inside ? 1 : 0) << r.what;
    EXPECT_EQ(all.size(), count) << r.what;
  }
  // x runs fastest: the boxes are 1, 2 and 3 along the axes, giving 1 + 8 + 48 = 57.
  EXPECT_EQ(g.compute_idx(0.3, 0.6, 0.9), 1 + 4 * 2 + 16 * 3);
}

TEST(CartesianElFinder, GridSizesListsAndEmptyInputs) {
  test::coef_chain ch;
  test::box_mesh(ch.msh, 4, 4, 4, test::box_options{.deformed = true});
  ch.build(4);
  const double* x = ch.dof.x.data();
  const double* y = ch.dof.y.data();
  const double* z = ch.dof.z.data();
  cartesian_el_finder_t g;
  // 1001 is refused and 1000 accepted below, which places the upper limit at 1000.
  for (int32_t bad : {0, -3, 1001}) {
    EXPECT_FATAL(g.init(x, y, z, 64, ch.Xh, bad, 0.01),
                 "Cartesian el finder, n_boxes is too large or negative");
  }
  g.init(x, y, z, 64, ch.Xh, 1, 0.01);
  EXPECT_EQ(g.box_size(0), 64);
  g.init(x, y, z, 0, ch.Xh, 1000, 0.01);  // accepted; no elements: nothing to list
  const double p[3] = {1.0, 1.0, 1.0};
  stack_i4_t all;
  all.init();
  int32_t count = -1;
  // The finder held 64 elements before the last init, so a count of 0 also shows that the old
  // lists are gone.
  g.find_candidates_batch(p, 1, all, &count);
  EXPECT_EQ(count, 0);

  g.init(x, y, z, 64, ch.Xh, 7, 0.01);
  int64_t listed = 0;
  for (int64_t b = 0; b < 7 * 7 * 7; ++b) {
    const int32_t* it = g.box_items(b);
    listed += g.box_size(b);
    // Strictly rising items mean that each list is sorted and names no element twice.
    for (int64_t k = 1; k < g.box_size(b); ++k) ASSERT_LT(it[k - 1], it[k]) << "box " << b;
  }
  // An element reaching into several boxes is counted in each, so only a lower bound is fixed.
  EXPECT_GE(listed, 64);

  // A space of one point per direction has no sub-cells: no box lists anything.
  space_t one;  // no quadrature has one point per direction: only the counts are read
  one.lx = one.ly = one.lz = 1;
  g.init(x, y, z, 1, one, 3, 0.0);
  for (int64_t b = 0; b < 27; ++b) EXPECT_EQ(g.box_size(b), 0);
}
