// The element intersection detector on box meshes split over the ranks: points inside, on
// faces and corners, outside, padded boxes, accumulation on the caller's stack, ranks without
// elements and meshes it refuses. Every rank checks its own elements only.
#include "mesh/intersection_detector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "global_interpolation/aabb.hpp"
#include "mesh/mesh.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"
#include "support/field_fixture.hpp"

using namespace vork;

namespace {

std::vector<int32_t> contents(const stack_i4_t& s) {
  return std::vector<int32_t>(s.data(), s.data() + s.size());
}

std::vector<int32_t> sorted(std::vector<int32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Local numbers of the elements whose (padded) vertex box contains p, ascending.
std::vector<int32_t> brute_force(const mesh_t& msh, const point_t& p, double padding) {
  std::vector<int32_t> out;
  for (int32_t e = 0; e < msh.nelv; ++e) {
    aabb_t b = get_aabb(*msh.elements[e].e, padding);
    if (b.contains_point(p.x)) out.push_back(e);
  }
  return out;
}

// Local number of the element with global id 1 + ex + 3 (ey + 3 ez) of a 3 x 3 x 3 box, or
// -1 when another rank holds it.
int32_t local_of(const mesh_t& msh, int32_t ex, int32_t ey, int32_t ez) {
  const int32_t g = ex + 3 * (ey + 3 * ez);
  const int32_t e = g - msh.offset_el;
  return e >= 0 && e < msh.nelv ? e : -1;
}

}  // namespace

TEST(IntersectDetector, PointsOfABox) {
  mesh_t msh;
  test::box_mesh(msh, 3, 3, 3);
  intersect_detector_t d;
  d.init(msh);
  EXPECT_EQ(d.msh, &msh);
  EXPECT_EQ(d.search_tree.get_size(), msh.nelv);

  struct point_case {
    point_t p;
    std::vector<std::array<int32_t, 3>> elements;  // (ex, ey, ez) of the box
  };
  const std::vector<point_case> cases = {
      {point_t(0.5, 0.5, 0.5), {{0, 0, 0}}},
      {point_t(2.25, 1.5, 2.75), {{2, 1, 2}}},
      {point_t(1.0, 0.5, 0.5), {{0, 0, 0}, {1, 0, 0}}},  // a shared face
      {point_t(1.0, 1.0, 1.0),                             // a shared corner
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}},
      {point_t(3.0, 3.0, 3.0), {{2, 2, 2}}},  // the outer corner: boxes are closed
      {point_t(-0.1, 0.5, 0.5), {}},
      {point_t(1.5, 1.5, 3.0 + 1e-12), {}},
  };
  for (const point_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x[0] << " " << c.p.x[1] << " " << c.p.x[2]);
    std::vector<int32_t> expected;
    for (const auto& x : c.elements) {
      const int32_t e = local_of(msh, x[0], x[1], x[2]);
      if (e >= 0) expected.push_back(e);
    }
    stack_i4_t s;
    s.init();
    s.push(42);  // the caller's earlier content stays below the results
    d.overlap(c.p, s);
    std::vector<int32_t> got = contents(s);
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0], 42);
    got.erase(got.begin());
    EXPECT_EQ(sorted(got), sorted(expected));
  }

  // Two queries accumulate, the second on top.
  stack_i4_t s;
  s.init();
  d.overlap(point_t(0.5, 0.5, 0.5), s);
  const std::vector<int32_t> first = contents(s);
  d.overlap(point_t(1.0, 1.0, 1.0), s);
  stack_i4_t alone;
  alone.init();
  d.overlap(point_t(1.0, 1.0, 1.0), alone);
  std::vector<int32_t> both = first;
  for (int32_t e : contents(alone)) both.push_back(e);
  EXPECT_EQ(contents(s), both);

  // Padded by a tenth of the diagonal (0.1732... for a unit box): below element (0, 0, 0),
  // z = -0.15 is taken and z = -0.18 is not. free lets go of the mesh; init builds afresh.
  d.free();
  EXPECT_EQ(d.msh, nullptr);
  d.init(msh, 0.1);
  EXPECT_EQ(d.msh, &msh);
  const int32_t e0 = local_of(msh, 0, 0, 0);
  for (const double z : {-0.15, -0.18}) {
    SCOPED_TRACE(z);
    stack_i4_t p;
    p.init();
    d.overlap(point_t(0.5, 0.5, z), p);
    const bool taken = z > -0.17 && e0 >= 0;
    EXPECT_EQ(contents(p), taken ? std::vector<int32_t>{e0} : std::vector<int32_t>{});
  }
}

TEST(IntersectDetector, PaddingAgainstEveryBox) {
  mesh_t msh;
  test::box_options opt;
  opt.deformed = true;
  test::box_mesh(msh, 3, 3, 3, opt);
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> u(-0.4, 3.4);
  std::vector<point_t> pts;
  for (int i = 0; i < 300; ++i) pts.emplace_back(u(gen), u(gen), u(gen));
  intersect_detector_t none, zero, tenth;
  none.init(msh);
  zero.init(msh, 0.0);
  tenth.init(msh, 0.1);
  for (const point_t& p : pts) {
    SCOPED_TRACE(testing::Message() << p.x[0] << " " << p.x[1] << " " << p.x[2]);
    stack_i4_t a, b, c;
    a.init();
    b.init();
    c.init();
    none.overlap(p, a);
    zero.overlap(p, b);
    tenth.overlap(p, c);
    EXPECT_EQ(contents(a), contents(b));
    EXPECT_EQ(sorted(contents(a)), brute_force(msh, p, 0.0));
    EXPECT_EQ(sorted(contents(c)), brute_force(msh, p, 0.1));
  }
}

TEST(IntersectDetector, RankWithoutElementsAndRefusedMeshes) {
  mesh_t one;
  test::box_mesh(one, 1, 1, 1);  // on more than one rank, all but rank 0 hold nothing
  intersect_detector_t d;
  d.init(one);
  EXPECT_EQ(d.search_tree.get_size(), one.nelv);
  stack_i4_t s;
  s.init();
  d.overlap(point_t(0.5, 0.5, 0.5), s);
  EXPECT_EQ(contents(s), one.nelv == 1 ? std::vector<int32_t>{0} : std::vector<int32_t>{});
  d.overlap(point_t(1.0, 0.0, 1.0), s);
  EXPECT_EQ(s.size(), 2 * one.nelv);

  mesh_t quads;
  test::box_mesh_2d(quads, 2, 2);
  intersect_detector_t q;
  if (quads.nelv > 0) {
    EXPECT_FATAL(q.init(quads), "Unsupported element type");
  } else {
    q.init(quads);  // no element to refuse
    EXPECT_EQ(q.search_tree.get_size(), 0);
  }
}
