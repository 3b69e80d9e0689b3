#include "lpt/lpt_wall_collision.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "common/particles.hpp"
#include "global_interpolation/global_interpolation.hpp"
#include "lpt/bcknd/cpu/lpt_wall_collision_cpu.hpp"
#include "math/vector.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// The unit cube, one element, with its facets labeled: x = 0 zone 1, x = 1 zone 2, y = 0
// zone 3 (outward normal (0, -1, 0)); lx points per direction.
struct cube_t {
  test::coef_chain ch;
  coef_t coef;
  std::vector<uint8_t> mask;
  explicit cube_t(int32_t lx, const std::vector<int32_t>& walls) {
    test::box_mesh(ch.msh, 1, 1, 1, test::box_options{.finalize = false});
    ch.msh.mark_labeled_facet(0, 0, 1);
    ch.msh.mark_labeled_facet(1, 0, 2);
    ch.msh.mark_labeled_facet(2, 0, 3);
    ch.msh.finalize();
    ch.build(lx);
    coef.init_all(ch.gs);
    lpt_init_wall_facet_mask(mask, ch.msh, walls);
  }
};

vector_t vec_of(std::vector<double> a) {
  vector_t v;
  v.init(static_cast<int32_t>(a.size()));
  v = a;
  return v;
}

// Every vector a collision may reflect, by name, so the table can say which must change.
struct state_t {
  particles_t p;
  vector_t x0, y0, z0, u0, v0, w0;

  state_t(lpt_vec3 start, lpt_vec3 now, lpt_vec3 vel, double d, int32_t time_order) {
    p.init(std::vector<double>{now[0]}, std::vector<double>{now[1]}, std::vector<double>{now[2]},
           time_order, std::vector<double>{vel[0]}, std::vector<double>{vel[1]},
           std::vector<double>{vel[2]}, std::vector<double>{d}, std::vector<double>{1000.0});
    x0 = vec_of({start[0]});
    y0 = vec_of({start[1]});
    z0 = vec_of({start[2]});
    u0 = vec_of({vel[0]});
    v0 = vec_of({vel[1]});
    w0 = vec_of({vel[2]});
    // Distinct histories: (k, -k - 1, 0.5 k) for the k-th triple.
    int k = 1;
    for (auto t : triples_after_start()) {
      t[0]->x()[0] = k;
      t[1]->x()[0] = -k - 1.0;
      t[2]->x()[0] = 0.5 * k;
      ++k;
    }
  }
  // The accelerations, then the history levels: level of each triple at the same position.
  std::vector<std::array<vector_t*, 3>> triples_after_start() {
    return {{&p.ax, &p.ay, &p.az},
            {&p.dx_lag1, &p.dy_lag1, &p.dz_lag1},
            {&p.ax_lag1, &p.ay_lag1, &p.az_lag1},
            {&p.dx_lag2, &p.dy_lag2, &p.dz_lag2},
            {&p.ax_lag2, &p.ay_lag2, &p.az_lag2}};
  }
  void collide(const cube_t& c, int32_t el, int32_t nlag) {
    lpt_handle_elastic_wall_collisions_cpu(c.ch.msh, c.ch.dof, c.coef, c.mask, &el, x0, y0, z0, p,
                                           u0, v0, w0, nlag, 1);
  }
  lpt_vec3 pos() const { return {p.x.x()[0], p.y.x()[0], p.z.x()[0]}; }
};

constexpr int levels[] = {0, 1, 1, 2, 2};  // history level of each triple_after_start

}  // namespace

// A wall at y = 0, radius 0.05, from y = 0.1 to y = -0.02 with velocity (1, -2, 0): mirrored
// to y = 0.12, velocity (1, 2, 0); the start-of-step velocity, the accelerations and exactly
// the history levels nlag reaches have their y component negated.
TEST(WallCollision, WallExampleOverHistoryLevels) {
  const cube_t cube(3, {3});
  for (int32_t nlag : {0, 1, 2}) {
    SCOPED_TRACE(nlag);
    state_t s({0.4, 0.1, 0.5}, {0.45, -0.02, 0.5}, {1.0, -2.0, 0.0}, 0.1, nlag + 1);
    s.collide(cube, 0, nlag);
    EXPECT_EQ(s.p.x.x()[0], 0.45);
    EXPECT_NEAR(s.p.y.x()[0], 0.12, 1e-16);
    EXPECT_EQ(s.p.z.x()[0], 0.5);
    EXPECT_EQ(s.p.u.x()[0], 1.0);
    EXPECT_EQ(s.p.v.x()[0], 2.0);
    EXPECT_EQ(s.p.w.x()[0], 0.0);
    EXPECT_EQ(s.u0.x()[0], 1.0);
    EXPECT_EQ(s.v0.x()[0], 2.0);
    EXPECT_EQ(s.w0.x()[0], 0.0);
    EXPECT_EQ(s.y0.x()[0], 0.1);  // the start position is read only
    int k = 1;
    for (auto t : s.triples_after_start()) {
      const bool reflected = levels[k - 1] <= nlag;
      EXPECT_EQ(t[0]->x()[0], k);
      EXPECT_EQ(t[1]->x()[0], reflected ? k + 1.0 : -k - 1.0) << "triple " << k;
      EXPECT_EQ(t[2]->x()[0], 0.5 * k);
      ++k;
    }
  }
}

// Particles that must be left exactly as they were.
TEST(WallCollision, NoHitCases) {
  const cube_t walls_y(3, {3});
  const cube_t walls_x0(3, {1, 2});
  struct case_t {
    const char* name;
    const cube_t& cube;
    lpt_vec3 start, now;
    int32_t el;
  };
  const case_t cases[] = {
      {"surface short of the wall", walls_y, {0.4, 0.1, 0.5}, {0.4, 0.06, 0.5}, 0},
      {"beyond the wall, moving inward", walls_y, {0.4, -0.05, 0.5}, {0.4, -0.02, 0.5}, 0},
      {"beyond the wall, not moving", walls_y, {0.4, -0.02, 0.5}, {0.4, -0.02, 0.5}, 0},
      {"no element", walls_y, {0.4, 0.1, 0.5}, {0.4, -0.02, 0.5}, -1},
      {"element beyond the local ones", walls_y, {0.4, 0.1, 0.5}, {0.4, -0.02, 0.5}, 1},
      {"through a facet of an unlisted zone", walls_x0, {0.4, 0.1, 0.5}, {0.4, -0.02, 0.5}, 0},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    state_t s(c.start, c.now, {0.0, -2.0, 0.0}, 0.1, 3);
    s.collide(c.cube, c.el, 2);
    EXPECT_EQ(s.pos(), c.now);
    EXPECT_EQ(s.p.v.x()[0], -2.0);
    EXPECT_EQ(s.v0.x()[0], -2.0);
    EXPECT_EQ(s.p.ay.x()[0], -2.0);
    EXPECT_EQ(s.p.dy_lag2.x()[0], -5.0);
  }
}

// In the corner of the walls x = 0 and y = 0 both facets are hit: the position is mirrored at
// both planes, and every reflected vector has both normal components reversed.
TEST(WallCollision, CornerWithTwoWalls) {
  const cube_t cube(3, {1, 3});
  state_t s({0.1, 0.1, 0.5}, {-0.02, -0.03, 0.5}, {-1.0, -2.0, 0.5}, 0.1, 2);
  s.collide(cube, 0, 1);
  EXPECT_NEAR(s.p.x.x()[0], 0.12, 1e-16);
  EXPECT_NEAR(s.p.y.x()[0], 0.13, 1e-16);
  EXPECT_EQ(s.p.z.x()[0], 0.5);
  EXPECT_EQ(s.p.u.x()[0], 1.0);
  EXPECT_EQ(s.p.v.x()[0], 2.0);
  EXPECT_EQ(s.p.w.x()[0], 0.5);
  EXPECT_EQ(s.u0.x()[0], 1.0);
  EXPECT_EQ(s.v0.x()[0], 2.0);
  EXPECT_EQ(s.p.ax.x()[0], -1.0);
  EXPECT_EQ(s.p.ay.x()[0], 2.0);
  EXPECT_EQ(s.p.dx_lag1.x()[0], -2.0);  // nlag 1 reaches the first level
  EXPECT_EQ(s.p.dy_lag1.x()[0], 3.0);
  EXPECT_EQ(s.p.dx_lag2.x()[0], 4.0);  // but not the second
  EXPECT_EQ(s.p.dy_lag2.x()[0], -5.0);
}

TEST(WallCollision, MaskAndFacetGeometry) {
  const cube_t cube(4, {3, 2, 3, 20});  // twice listed, and an empty zone
  EXPECT_EQ(cube.mask, (std::vector<uint8_t>{0, 1, 1, 0, 0, 0}));
  std::vector<uint8_t> mask{1, 1};
  lpt_init_wall_facet_mask(mask, cube.ch.msh, {});
  EXPECT_EQ(mask, std::vector<uint8_t>(6, 0));
  for (int32_t bad : {0, 21, -3}) {
    SCOPED_TRACE(bad);
    EXPECT_FATAL(lpt_init_wall_facet_mask(mask, cube.ch.msh, {3, bad}),
                 "lpt wall_zone_indices contains an invalid zone id");
  }

  // Two dimensions: four facets per element.
  {
    test::coef_chain ch;
    test::box_mesh_2d(ch.msh, 2, 1, test::box_options{.finalize = false});
    for (int32_t e = 0; e < ch.msh.nelv; ++e) ch.msh.mark_labeled_facet(2, e, 4);
    ch.msh.finalize();
    std::vector<uint8_t> m2;
    lpt_init_wall_facet_mask(m2, ch.msh, {4});
    EXPECT_EQ(m2, (std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 1, 0}));
  }

  // With four points per direction the reference point is the one just before the middle:
  // the second point, (1 - 1/sqrt(5)) / 2 on the unit interval.
  const double m = 0.5 * (1.0 - 1.0 / std::sqrt(5.0));
  const auto& d = cube.ch.dof;
  auto center = [&](int32_t f) {
    return wall_facet_center(d.x.data(), d.y.data(), d.z.data(), 4, 4, 4, 0, f);
  };
  const lpt_vec3 want[6] = {{0, m, m}, {1, m, m}, {m, 0, m}, {m, 1, m}, {m, m, 0}, {m, m, 1}};
  for (int32_t f = 0; f < 6; ++f) {
    const lpt_vec3 c = center(f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], want[f][k], 1e-15) << f << " " << k;
  }
  EXPECT_EQ(center(6), (lpt_vec3{0, 0, 0}));
  const lpt_vec3 n2 = wall_facet_normal(cube.coef, 4, 4, 4, 0, 2);
  EXPECT_NEAR(n2[1], -1.0, 1e-15);
  EXPECT_EQ(wall_facet_normal(cube.coef, 4, 4, 4, 0, 7), (lpt_vec3{0, 0, 0}));

  // A facet without a normal is never a plane.
  EXPECT_EQ(signed_plane_distance({1, 2, 3}, {0, 0, 0}, {0, 0, 1e-17}), -1.7976931348623157e308);
  lpt_vec3 p{0.0, -0.5, 0.0};
  reflect_position(p, {0, 0, 0}, {0, 1e-17, 0}, 1.0);
  EXPECT_EQ(p, (lpt_vec3{0.0, -0.5, 0.0}));
  // Normals need not be of unit length; the normal component flips whatever its sign.
  lpt_vec3 v{3.0, 4.0, 5.0};
  reflect_vector(v, {0.0, 0.0, -2.0});
  EXPECT_EQ(v, (lpt_vec3{3.0, 4.0, -5.0}));
  reflect_vector(v, {0.0, 0.0, 7.0});
  EXPECT_EQ(v, (lpt_vec3{3.0, 4.0, 5.0}));
}

// The pass takes each particle's element from the last point search.
TEST(WallCollision, PassUsesTheSearchElements) {
  const cube_t cube(3, {3});
  particles_t p;
  p.init(std::vector<double>{0.4, 0.4}, std::vector<double>{-0.02, -0.02},
         std::vector<double>{0.5, 0.5}, 1, std::vector<double>{0, 0}, std::vector<double>{-2, -2},
         std::vector<double>{0, 0}, std::vector<double>{0.1, 0.1}, std::vector<double>{1, 1});
  vector_t x0 = vec_of({0.4, 0.4}), y0 = vec_of({0.1, 0.1}), z0 = vec_of({0.5, 0.5});
  vector_t u0 = vec_of({0, 0}), v0 = vec_of({-2, -2}), w0 = vec_of({0, 0});
  global_interpolation_t gi;
  gi.el_owner = {0, -1};
  lpt_handle_elastic_wall_collisions(cube.ch.msh, cube.ch.dof, cube.coef, cube.mask, gi, 0, p, x0,
                                     y0, z0, u0, v0, w0);
  EXPECT_NEAR(p.y.x()[0], 0.12, 1e-16);
  EXPECT_EQ(p.v.x()[0], 2.0);
  EXPECT_EQ(p.y.x()[1], -0.02);
  EXPECT_EQ(p.v.x()[1], -2.0);
  // No particle: nothing happens.
  particles_t none;
  vector_t e;
  lpt_handle_elastic_wall_collisions(cube.ch.msh, cube.ch.dof, cube.coef, cube.mask, gi, 0, none, e,
                                     e, e, e, e, e);
}
