/*
 * Pins down the arithmetic and edge cases of aabb_t and of the functions that build and combine
 * boxes. Most value and comparison cases sit in tables whose text is streamed into the failure
 * message. Two special inputs recur: the default box, which is not initialised and answers false
 * when compared, and a box with a NaN corner, which must answer false as well.
 */
#include "global_interpolation/aabb.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mesh/mesh.hpp"
#include "mesh/tet_mesh.hpp"
#include "mesh/tri_mesh.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"
#include "support/geometry_fixture.hpp"

using namespace vork;

namespace {
using test::box;
const double s3 = std::sqrt(3.0);
const double qnan = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(Aabb, CachedValuesAndPadding) {
  struct row_t {
    const char* what;
    aabb_t b;
    // Empty means add_padding is not called at all, so the row checks the box as built.
    std::optional<double> padding;
    std::array<double, 3> lo, hi, center;
    double diameter, area;
  };
  // Padding is a fraction of the diameter, not a length: 0.1 on the unit cube moves each face by
  // about 0.173. For the same reason the point row stays a point even with padding 0.5, its
  // diameter being 0.
  const double a = 0.1 * s3;
  // Areas count both sides of each face pair: the 1 by 2 by 3 box has 2 * (2 + 6 + 3) = 22, and
  // the flat 2 by 3 box still has 2 * 6 = 12.
  const std::vector<row_t> rows = {
      {"unit", box({0, 0, 0}, {1, 1, 1}), {}, {0, 0, 0}, {1, 1, 1}, {.5, .5, .5}, s3, 6.0},
      // Every face moves out by 0.1 * sqrt(3): the diagonal becomes sqrt(3) * (1 + 2a).
      {"unit padded 0.1", box({0, 0, 0}, {1, 1, 1}), 0.1, {-a, -a, -a}, {1 + a, 1 + a, 1 + a},
       {.5, .5, .5}, s3 * (1 + 2 * a), 6.0 * (1 + 2 * a) * (1 + 2 * a)},
      {"point padded", box({2, 3, 4}, {2, 3, 4}), 0.5, {2, 3, 4}, {2, 3, 4}, {2, 3, 4}, 0.0, 0.0},
      {"flat", box({0, 0, 1}, {2, 3, 1}), {}, {0, 0, 1}, {2, 3, 1}, {1, 1.5, 1}, std::sqrt(13.0),
       12.0},
      {"w d h", box({0, 0, 0}, {1, 2, 3}), {}, {0, 0, 0}, {1, 2, 3}, {.5, 1, 1.5},
       std::sqrt(14.0), 22.0},
  };
  for (const row_t& r : rows) {
    aabb_t b = r.b;
    if (r.padding) b.add_padding(*r.padding);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(b.get_min()[i], r.lo[i], 1e-15) << r.what;
      EXPECT_NEAR(b.get_max()[i], r.hi[i], 1e-15) << r.what;
      EXPECT_DOUBLE_EQ(b.get_center()[i], r.center[i]) << r.what;
    }
    EXPECT_NEAR(b.get_diameter(), r.diameter, 1e-14) << r.what;
    EXPECT_NEAR(b.get_surface_area(), r.area, 1e-14) << r.what;
    EXPECT_TRUE(b.initialized) << r.what;
  }
  // The scaled norm does not overflow where the plain sum of squares would.
  EXPECT_DOUBLE_EQ(box({0, 0, 0}, {1e200, 1e200, 0}).get_diameter(), std::sqrt(2.0) * 1e200);
}

TEST(Aabb, OverlapsClosedAndNanFalse) {
  const aabb_t unit = box({0, 0, 0}, {1, 1, 1});
  struct row_t {
    const char* what;
    aabb_t other;
    bool overlaps;
  };
  // Doubles near 1 are about 2.2e-16 apart, so 1 + 1e-15 is a real gap. The two gap rows therefore
  // fail if a tolerance is added to the comparison.
  const std::vector<row_t> rows = {
      {"inside", box({.2, .2, .2}, {.4, .4, .4}), true},
      {"face contact", box({1, 0, 0}, {2, 1, 1}), true},
      {"edge contact", box({1, 1, 0}, {2, 2, 1}), true},
      {"corner contact", box({1, 1, 1}, {2, 2, 2}), true},
      {"gap x", box({1 + 1e-15, 0, 0}, {2, 1, 1}), false},
      {"gap z below", box({0, 0, -2}, {1, 1, -1e-300}), false},
      {"nan corner", box({qnan, 0, 0}, {2, 1, 1}), false},
      {"default", aabb_t{}, false},
  };
  for (const row_t& r : rows) {
    EXPECT_EQ(unit.overlaps(r.other), r.overlaps) << r.what;
    // Asked both ways round, because the NaN or default box may be either operand.
    EXPECT_EQ(r.other.overlaps(unit), r.overlaps) << r.what;
  }
  const aabb_t empty;
  EXPECT_FALSE(empty.overlaps(empty));
  EXPECT_TRUE(unit.contains_other(unit));
  // These two boxes overlap, but the second reaches x = 1.5, and containment needs every axis to
  // fit.
  EXPECT_FALSE(unit.contains_other(box({.5, .5, .5}, {1.5, 1, 1})));
  EXPECT_TRUE(unit.contains_point({1, 0, .5}));
  EXPECT_FALSE(unit.contains_point({1, 0, 1.01}));
}

TEST(Aabb, OrderIsLexicographicAndDefaultUnordered) {
  struct row_t {
    const char* what;
    aabb_t a, b;
    bool less, greater;
  };
  const aabb_t unit = box({0, 0, 0}, {1, 1, 1});
  // The first differing coordinate decides, lower corner before upper. In the bigger upper row, x
  // = 2 against 1 settles it although y and z are smaller. For default and NaN boxes both answers
  // are false, so neither less nor greater does not imply equal.
  const std::vector<row_t> rows = {
      {"min x decides", box({-1, 5, 5}, {0, 6, 6}), unit, true, false},
      {"min z decides", box({0, 0, -1}, {1, 1, 1}), unit, true, false},
      {"equal lower, upper decides", box({0, 0, 0}, {1, 1, .5}), unit, true, false},
      {"equal lower, bigger upper", box({0, 0, 0}, {2, 0, 0}), unit, false, true},
      {"identical", unit, unit, false, false},
      {"default first", aabb_t{}, unit, false, false},
      {"default second", unit, aabb_t{}, false, false},
      {"nan", box({qnan, 0, 0}, {1, 1, 1}), unit, false, false},
  };
  for (const row_t& r : rows) {
    EXPECT_EQ(r.a.less(r.b), r.less) << r.what;
    EXPECT_EQ(r.a.greater(r.b), r.greater) << r.what;
  }
}

TEST(Aabb, MergeAndIntersection) {
  // The box lies away from the origin, so zeros mixed in from an uninitialised operand would show
  // in the merged minimum.
  const aabb_t b = box({1, 2, 3}, {4, 5, 6});
  const aabb_t m = merge_aabb(aabb_t{}, b);
  EXPECT_TRUE(m.initialized);
  EXPECT_EQ(m.get_min(), b.get_min());
  EXPECT_EQ(m.get_max(), b.get_max());
  EXPECT_EQ(m.get_surface_area(), b.get_surface_area());

  const aabb_t u = merge_aabb(box({0, 0, 0}, {1, 1, 1}), box({2, -1, .5}, {3, .5, .7}));
  EXPECT_EQ(u.get_min(), (std::array<double, 3>{0, -1, 0}));
  EXPECT_EQ(u.get_max(), (std::array<double, 3>{3, 1, 1}));

  // The boxes are disjoint in x, which gives the inverted range from max(0, 2) = 2 to min(1, 3) =
  // 1. The result still counts as initialised, so an empty intersection has to be recognised by
  // min > max and not by the flag.
  const aabb_t i = intersection_aabb(box({0, 0, 0}, {1, 1, 1}), box({2, 0, 0}, {3, 1, 1}));
  EXPECT_TRUE(i.initialized);
  EXPECT_GT(i.get_min()[0], i.get_max()[0]);
}

TEST(Aabb, BoxOfObjects) {
  // A box of a box is rebuilt from its corners, initialised even when the source was not.
  aabb_t raw;
  // Writing the corners directly leaves the flag and the cached values as the default constructor
  // set them.
  raw.min = {0, 0, 0};
  raw.max = {2, 2, 2};
  const aabb_t rebuilt = get_aabb(raw);
  EXPECT_TRUE(rebuilt.initialized);
  EXPECT_DOUBLE_EQ(rebuilt.get_diameter(), 2 * s3);

  // The padding scales with a diameter of 0, so the box stays a single point.
  const aabb_t pb = get_aabb(point_t(1, 2, 3, 7), 0.3);
  EXPECT_EQ(pb.get_min(), (std::array<double, 3>{1, 2, 3}));
  EXPECT_EQ(pb.get_diameter(), 0.0);

  mesh_t msh;
  test::box_mesh(msh, 2, 3, 1, test::box_options{.deformed = true});
  // The element rule takes the vertices' extremes; the mesh is the union of its elements.
  for (int32_t e = 0; e < msh.nelv; ++e) {
    const element_t& el = *msh.elements[e].e;
    const aabb_t eb = get_aabb(el);
    for (int v = 0; v < 8; ++v) EXPECT_TRUE(eb.contains_point(el.point(v)->x));
  }
  const aabb_t mb = get_aabb(msh);
  EXPECT_EQ(mb.get_min(), (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(mb.get_max(), (std::array<double, 3>{2, 3, 1}));

  tet_mesh_t tets;
  tets.init(msh);
  // The tetrahedra are built from the same mesh, so their box must match the mesh's exactly, not
  // just nearly.
  const aabb_t tb = get_aabb(tets);
  EXPECT_EQ(tb.get_min(), mb.get_min());
  EXPECT_EQ(tb.get_max(), mb.get_max());

  tri_mesh_t tri;
  tri.init(2);
  EXPECT_FALSE(get_aabb(tri).initialized);  // no triangles: the default box
  tri.add_element(point_t(0, 0, 0, 1), point_t(1, 0, 0, 2), point_t(0, 1, 0, 3));
  tri.add_element(point_t(0, 0, 1, 4), point_t(-1, 0, 1, 5), point_t(0, 2, 1, 6));
  // Neither triangle spans this box alone: x = 1 comes from the first, x = -1, y = 2 and z = 1
  // from the second.
  const aabb_t sb = get_aabb(tri, 0.0);
  EXPECT_EQ(sb.get_min(), (std::array<double, 3>{-1, 0, 0}));
  EXPECT_EQ(sb.get_max(), (std::array<double, 3>{1, 2, 1}));

  // An unsupported type compiles and is only refused when the call runs.
  EXPECT_FATAL(get_aabb(std::string("not geometry")), "get_aabb: Unsupported object type");
}
