/*
 * Checks distances from points to triangle surfaces by running the tree query, the brute-force
 * query and the whole-field routine against closed-form answers and against each other. Two
 * helpers supply a grid whose element faces fall on the test cube, and the exact distance to a
 * box. Results are negative inside a surface whose triangles face outward, positive outside, and
 * cut off at a maximum distance, for which huge means no limit. The later tests go down to single
 * triangles, then to triangles without area, an empty surface and unsupported types.
 */
#include "math/signed_distance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/rng.hpp"
#include "mesh/mesh.hpp"
#include "mesh/tet.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"
#include "support/geometry_fixture.hpp"

using namespace vork;

namespace {
constexpr double huge = std::numeric_limits<double>::max();

// A field of 5^3 points per element on the 3 x 3 x 3 box [0, 3]^3.
struct grid_t {
  mesh_t msh;
  space_t Xh;
  dofmap_t dm;
  field_t f;
  // The mesh and the space must be set up before the dofmap, and the dofmap before the field laid
  // over it.
  grid_t() {
    test::box_mesh(msh, 3, 3, 3);
    Xh.init(1, 5, 5, 5);
    dm.init(msh, Xh);
    f.init_external_dof(dm);
  }
  std::array<double, 3> p(int32_t i) const { return {dm.x[i], dm.y[i], dm.z[i]}; }
  int32_t n() const { return dm.size(); }
};

// Distance of p to the box [lo, hi], negative inside.
double box_distance(const std::array<double, 3>& p, double lo, double hi) {
  // out2 sums the squared overshoot per axis, and in keeps the smallest gap to a face. For the box
  // [1, 2] the point (1.25, 1.5, 1.5) has out2 = 0 and in = 0.25, giving -0.25. A point on a face
  // has in = 0 and gives a zero, so callers can test for == 0.
  double out2 = 0.0, in = huge;
  for (int d = 0; d < 3; ++d) {
    const double e = std::max({lo - p[d], p[d] - hi, 0.0});
    out2 += e * e;
    in = std::min({in, p[d] - lo, hi - p[d]});
  }
  return out2 > 0 ? std::sqrt(out2) : -std::max(in, 0.0);
}
}  // namespace

TEST(SignedDistance, FieldMatchesBruteForceOnClosedSurfaces) {
  grid_t g;
  struct row_t {
    const char* what;
    std::vector<test::tri3_t> tris;
    bool is_box;
  };
  // The cube coincides with the middle element of the grid, so that element's boundary points lie
  // on the surface and must come out as exactly 0.
  const std::vector<row_t> rows = {
      {"cube", test::box_surface({1, 1, 1}, {2, 2, 2}), true},
      {"icosphere", test::icosphere({1.5, 1.4, 1.6}, 0.9, 2), false},
  };
  for (const row_t& r : rows) {
    tri_mesh_t mesh;
    test::fill_tri_mesh(mesh, r.tris);
    for (int32_t i = 0; i < g.n(); ++i) g.f.x()[i] = 123.0;  // nothing from before survives
    signed_distance_field(g.f, mesh);
    int inside = 0, on = 0;
    for (int32_t i = 0; i < g.n(); ++i) {
      const auto p = g.p(i);
      const double v = g.f.x()[i];
      const double brute = tri_mesh_brute_force(mesh, p, huge);
      // Only magnitudes are compared with brute force; the sign is checked below, against the box
      // formula or the radius.
      ASSERT_NEAR(std::abs(v), std::abs(brute), 1e-13) << r.what << " point " << i;
      if (r.is_box) {
        EXPECT_NEAR(v, box_distance(p, 1, 2), 1e-13) << r.what << " point " << i;
        if (box_distance(p, 1, 2) < 0) ++inside;
        if (box_distance(p, 1, 2) == 0) {
          ++on;
          EXPECT_EQ(v, 0.0);
        }
      } else {
        // The facets only approximate the sphere of radius 0.9, so points with a radius from 0.8
        // to 0.95 get no sign check.
        const double rad = std::hypot(p[0] - 1.5, p[1] - 1.4, p[2] - 1.6);
        if (rad < 0.8) EXPECT_LT(v, 0.0) << i;
        if (rad > 0.95) EXPECT_GT(v, 0.0) << i;
      }
    }
    if (r.is_box) {
      // These counts show that the sign check inside and the exact zero on the surface were really
      // exercised.
      EXPECT_GT(inside, 0);
      EXPECT_GT(on, 0);
    }
  }
}

TEST(SignedDistance, PointQueries) {
  tri_mesh_t cube, inward;
  test::fill_tri_mesh(cube, test::box_surface({0, 0, 0}, {1, 1, 1}));
  test::fill_tri_mesh(inward, test::box_surface({0, 0, 0}, {1, 1, 1}), true);
  aabb_tree_t tree, tree_in;
  tree.build_tree(&cube.el(0), cube.nelv());
  tree_in.build_tree(&inward.el(0), inward.nelv());
  struct row_t {
    const char* what;
    std::array<double, 3> p;
    double max_distance, want;
  };
  // Beyond an edge the overshoots combine: (1.3, 0.5, 1.4) is 0.3 and 0.4 outside, hence 0.5. The
  // limit cuts the magnitude and keeps the sign: the centre is 0.5 deep, and a limit of 0.2 gives
  // -0.2.
  const std::vector<row_t> rows = {
      {"over a face: the plane distance", {0.3, 0.6, 1.25}, huge, 0.25},
      {"below a face, inside", {0.3, 0.6, 0.9}, huge, -0.1},
      {"centre", {0.5, 0.5, 0.5}, huge, -0.5},
      {"near a convex edge", {1.3, 0.5, 1.4}, huge, 0.5},
      {"near a corner", {-1, -1, -1}, huge, std::sqrt(3.0)},
      {"on the surface", {1.0, 0.2, 0.7}, huge, 0.0},
      {"within reach, nearest farther: clamped", {0.5, 0.5, 1.8}, 0.9, 0.8},
      {"clamped with the sign", {0.5, 0.5, 0.5}, 0.2, -0.2},
      {"out of reach", {5, 0.5, 0.5}, 1.0, 1.0},
      {"out of reach, touching counts", {2, 0.5, 0.5}, 1.0, 1.0},
  };
  for (const row_t& r : rows) {
    const double t = tri_mesh_aabb_tree(tree, &cube.el(0), cube.nelv(), r.p, r.max_distance);
    const double b = tri_mesh_brute_force(cube, r.p, r.max_distance);
    EXPECT_NEAR(t, r.want, 1e-15) << r.what;
    EXPECT_NEAR(b, r.want, 1e-15) << r.what;
    // Reversed orientation flips the sign, except for points out of reach of the cube.
    const bool out_of_reach = r.p[0] - r.max_distance > 1.0;
    // At x = 5 with limit 1, 5 - 1 > 1, so both orientations return +1. At x = 2, 2 - 1 is not
    // greater than 1: the surface is just in reach, and the reversed cube returns -1.
    const double ti =
        tri_mesh_aabb_tree(tree_in, &inward.el(0), inward.nelv(), r.p, r.max_distance);
    EXPECT_NEAR(ti, out_of_reach ? r.want : -r.want, 1e-15) << r.what;
  }
}

TEST(SignedDistance, MagnitudesDoNotDependOnTheDraw) {
  grid_t g;
  tri_mesh_t mesh;
  test::fill_tri_mesh(mesh, test::icosphere({1.5, 1.5, 1.5}, 1.0, 1));
  std::vector<std::vector<double>> runs;
  for (int32_t seed : {1, 987654}) {
    rng_fixed_seed_scope scope(seed);
    signed_distance_field(g.f, mesh, 2.0);
    // Each run is copied out because the next seed writes into the same field.
    runs.emplace_back(g.f.x(), g.f.x() + g.n());
  }
  for (int32_t i = 0; i < g.n(); ++i) {
    EXPECT_EQ(std::abs(runs[0][i]), std::abs(runs[1][i])) << i;
    EXPECT_LE(std::abs(runs[0][i]), 2.0);
  }
}

TEST(SignedDistance, DegenerateTriangleNeverWins) {
  // A proper triangle at distance 1 and a degenerate one (all on a line) through the point.
  tri_mesh_t mesh;
  // Seen from p, the collinear triangle is about 0.14 away and the tiny one about 0.1, so either
  // would beat the proper triangle at distance 1 if it counted.
  test::fill_tri_mesh(mesh, {{{{0, 0, -1}, {1, 0, -1}, {0, 1, -1}}},
                             {{{0, 0, 0}, {1e-6, 0, 0}, {2e-6, 0, 0}}},
                             {{{0.1, 0.1, 0.1}, {0.1, 0.1, 0.1}, {0.1, 0.1, 0.1 + 1e-12}}}});
  aabb_tree_t tree;
  tree.build_tree(&mesh.el(0), mesh.nelv());
  const std::array<double, 3> p{0.1, 0.1, 0.0};
  for (int k = 0; k < 20; ++k) {  // whichever triangle the first estimate draws
    EXPECT_DOUBLE_EQ(tri_mesh_aabb_tree(tree, &mesh.el(0), 3, p, huge), 1.0);
  }
  EXPECT_DOUBLE_EQ(tri_mesh_brute_force(mesh, p, huge), 1.0);
  double d = 0, w = 1;
  tri_point_distance(mesh.el(1), p, d, w);
  // Distance huge with weight 0 means a triangle without area can't win a nearest-triangle search.
  EXPECT_EQ(d, huge);
  EXPECT_EQ(w, 0.0);
}

TEST(SignedDistance, TriangleDistanceClampsTheFirstEdge) {
  point_t a(0, 0, 0, 1), b(1, 0, 0, 2), c(0, 1, 0, 3);
  tri_t t;
  t.init(1, &a, &b, &c);
  struct row_t {
    std::array<double, 3> p;
    double signed_d, unsigned_d, weight;
  };
  const double r2 = std::sqrt(2.0);
  // The weight is the cosine between the face normal, here +z, and the direction from the nearest
  // point to p. For (0.5, -1, -1) the nearest point is (0.5, 0, 0), the distance sqrt(2) and the
  // weight -1 / sqrt(2), so the signed form is -sqrt(2). Points in the plane have weight 0 and a
  // positive signed distance.
  const std::vector<row_t> rows = {
      {{0.2, 0.2, 2}, 2, 2, 1},           // inside the face: weight +1
      {{0.2, 0.2, -3}, -3, 3, -1},        // below
      {{0.5, -1, 0}, 1, 1, 0},                        // beside edge ab, in the plane
      {{0.5, -1, -1}, -r2, r2, -1 / r2},              // beside edge ab, below
      {{-1, -1, 0}, r2, r2, 0},                       // beyond the corner a: clamped on ab
      {{1, 1, 0}, std::sqrt(0.5), std::sqrt(0.5), 0},  // beside edge bc
  };
  for (const row_t& r : rows) {
    double d = 0, w = 0, s = 0;
    tri_point_distance(t, r.p, d, w);
    tri_point_distance(t, r.p, s);
    EXPECT_NEAR(s, r.signed_d, 1e-15) << r.p[0] << " " << r.p[1] << " " << r.p[2];
    EXPECT_NEAR(d, r.unsigned_d, 1e-15) << r.p[0] << " " << r.p[1] << " " << r.p[2];
    EXPECT_NEAR(w, r.weight, 1e-15) << r.p[0] << " " << r.p[1] << " " << r.p[2];
  }
}

TEST(SignedDistance, EmptySurfaceAndUnsupportedInputs) {
  grid_t g;
  tri_mesh_t empty;
  empty.init(0);
  // With no triangles every point keeps the maximum distance, which is huge when the argument is
  // left out.
  signed_distance_field(g.f, empty, 0.75);
  for (int32_t i = 0; i < g.n(); ++i) ASSERT_EQ(g.f.x()[i], 0.75);
  signed_distance_field(g.f, empty);
  EXPECT_EQ(g.f.x()[0], huge);

  // The marker value shows that the stop comes before the field is written.
  g.f.x()[0] = 4.0;
  EXPECT_FATAL(signed_distance_field(g.f, g.msh, 1.0),
               "signed_distance_field: Object type not supported.");
  EXPECT_EQ(g.f.x()[0], 4.0);

  point_t p[4] = {point_t(0, 0, 0, 1), point_t(1, 0, 0, 2), point_t(0, 1, 0, 3),
                  point_t(0, 0, 1, 4)};
  tet_t tet;
  tet.init(1, &p[0], &p[1], &p[2], &p[3]);
  double d = 0, w = 0;
  EXPECT_FATAL(element_distance(tet, {0, 0, 0}, d, w), "Error: Element type not supported.");
  EXPECT_FATAL(element_distance(tet, {0, 0, 0}, d), "Error: Element type not supported.");
}
