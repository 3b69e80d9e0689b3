// Particles outside the mesh on a hand-wired box: seeds outside are removed and counted, a
// particle that leaves during the run is gone (never kept with zero or extrapolated fluid
// values) and counted by reason; a drag step beyond the stability limit of the time order is
// refused, and one that only the nonlinear correction pushes beyond it is warned about.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "common/time_state.hpp"
#include "lpt/lpt_wall_collision.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "tracker_fixture.hpp"

using namespace vork;

using test::at;

// Seeds on the box [0, 3] x [0, 1] x [0, 1] of unit elements: inside, within the search's
// padding (0.01 of the reference cube) outside, and beyond it. Tracers and inertial particles
// alike keep exactly the seeds found, and every one left is sampled at the fluid's velocity.
TEST(Losses, SeedsOutsideTheMeshLeaveAtSeeding) {
  struct seed_t {
    double x, y, z;
    bool found;
  };
  const std::vector<seed_t> seeds = {
      {1.5, 0.5, 0.5, true},
      {0.7654, 0.6040, -0.00524, false},  // t = -1.0105: beyond the padding
      {0.5, 0.5, -1e-14, true},           // within the search's tolerance
      {0.5, 0.5, -0.03, false},
      {40.0, 0.5, 0.5, false},  // near no rank
      {2.5, 1.2, 0.5, false},
      {2.999, 0.999, 0.001, true},
      {0.5, 0.5, -0.004, false},  // t = -1.008: within the padding, yet outside the mesh
  };
  const std::array<double, 3> U = {1.0, 0.5, 0.25};
  for (bool inertia : {false, true}) {
    SCOPED_TRACE(inertia ? "inertial" : "tracers");
    test::tracker_box b(3, inertia, 3, U);
    std::vector<double> xyz;
    std::vector<int32_t> want_ids;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      xyz.insert(xyz.end(), {seeds[i].x, seeds[i].y, seeds[i].z});
      if (seeds[i].found) want_ids.push_back(static_cast<int32_t>(i) + 1);
    }
    b.lpt.global_interp.quiet = true;
    EXPECT_EQ(b.seed(xyz), 5);
    EXPECT_EQ(b.lpt.particles.ids, want_ids);
    EXPECT_EQ(b.lpt.particles.n_global, 3);
    b.lpt.migrate_and_sample();
    const particles_t& p = b.lpt.particles;
    ASSERT_EQ(p.n, 3);
    for (int32_t i = 0; i < p.n; ++i) {
      const seed_t& s = seeds[static_cast<std::size_t>(p.ids[i] - 1)];
      EXPECT_EQ(p.x.x()[i], s.x);
      EXPECT_EQ(p.z.x()[i], s.z);
      if (inertia) {
        // At rest in the flow: a = U / tau with tau = 180 0.1^2 / 18.
        EXPECT_NEAR(p.ax.x()[i], U[0] / 0.1, 1e-12);
        EXPECT_NEAR(p.az.x()[i], U[2] / 0.1, 1e-12);
      } else {
        EXPECT_NEAR(p.u.x()[i], U[0], 1e-14);
        EXPECT_NEAR(p.v.x()[i], U[1], 1e-14);
        EXPECT_NEAR(p.w.x()[i], U[2], 1e-14);
      }
    }
  }
}

// Ballistic particles (drag too weak to matter) on the labeled box, x = 0 an outflow, x = 3 an
// elastic wall, y = 0 a zone of no known kind; one step of 0.1. One leaves through the outflow,
// one crosses two elements and the wall (only the wall of its own element would reflect it),
// one leaves through y = 0; one stays, and one is reflected at the wall of its element.
TEST(Losses, ReasonsOfParticlesLostDuringTheRun) {
  test::tracker_box b(3, true, 1, {0.0, 0.0, 0.0}, 1e-12, 1.0, LPT_MIGRATE_OWNER, true);
  b.lpt.zone_kind[0] = LPT_ZONE_OUTFLOW;
  b.lpt.zone_kind[1] = LPT_ZONE_WALL;
  b.lpt.wall_collisions = true;
  lpt_init_wall_facet_mask(b.lpt.wall_facet_mask, b.ch.msh, {2});
  b.lpt.global_interp.quiet = true;
  b.seed({0.05, 0.5, 0.5, 0.5, 0.5, 0.5, 1.5, 0.05, 0.5, 1.5, 0.5, 0.5, 2.9, 0.5, 0.5});
  particles_t& p = b.lpt.particles;
  const double u[5] = {-1.0, 30.0, 0.0, 0.1, 2.0}, v[5] = {0.0, 0.0, -1.0, 0.0, 0.0};
  for (int32_t i = 0; i < p.n; ++i) {
    p.u.x()[i] = u[p.ids[i] - 1];
    p.v.x()[i] = v[p.ids[i] - 1];
  }
  b.lpt.update_time_history(at(0.0));
  b.lpt.migrate_and_sample();
  EXPECT_EQ(b.lpt.lost_total, (std::array<int32_t, 3>{0, 0, 0}));
  b.lpt.preprocess(at(0.1, 1));
  b.lpt.migrate_and_sample();
  EXPECT_EQ(p.ids, (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(p.n_global, 2);
  EXPECT_NEAR(p.x.x()[0], 1.51, 1e-14);
  EXPECT_NEAR(p.x.x()[1], 2.8, 1e-14);  // mirrored: 3.1 + 0.05 beyond the wall
  EXPECT_NEAR(p.u.x()[1], -2.0, 1e-9);
  EXPECT_EQ(b.lpt.lost_total[LPT_LOST_OUTFLOW], 1);
  EXPECT_EQ(b.lpt.lost_total[LPT_LOST_WALL], 1);
  EXPECT_EQ(b.lpt.lost_total[LPT_LOST_NOT_FOUND], 1);

  // Said at an output, since the last one and in total.
  std::string text;
  {
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture log;
    b.lpt.log_losses();
    b.lpt.log_losses();
    text = log.finish();
  }
  const std::size_t first =
      text.find("Particles lost since the last output: 3 (left through an outflow: 1, crossed a "
                "wall in one step: 1, not found: 1), in total: 3");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("Particles lost since the last output: 0 (left through an outflow: 0, "
                      "crossed a wall in one step: 0, not found: 0), in total: 3",
                      first),
            std::string::npos)
      << text;
}

// One particle with Stokes response time tau_p = 1800 0.1^2 / 18 = 1 in a flow at 1.
// Time order 3 (AB3) is stable for dt / tau_p below 6/11, order 2 below 1, order 1 below 2:
// the set-up check refuses a step beyond, naming dt, tau_p and the limit; an advance with
// such a step stops too.
TEST(DragStep, RefusedBeyondTheLimitOfTheTimeOrder) {
  struct row {
    int32_t order;
    double ratio;
    bool refused;
  };
  for (const row& r : std::vector<row>{{3, 0.54, false},
                                       {3, 0.55, true},
                                       {2, 0.99, false},
                                       {2, 1.01, true},
                                       {1, 1.99, false},
                                       {1, 2.01, true}}) {
    SCOPED_TRACE(std::to_string(r.order) + " " + std::to_string(r.ratio));
    test::tracker_box b(1, true, r.order, {1.0, 0.0, 0.0});
    b.seed({0.5, 0.5, 0.5}, 0.1, 1800.0);
    b.lpt.migrate_and_sample();
    bool stopped = false;
    try {
      b.lpt.check_drag_stability(r.ratio);
    } catch (const fatal_error& e) {
      stopped = true;
      const std::string m = e.message();
      EXPECT_NE(m.find(strf("dt = %.6e", r.ratio)), std::string::npos) << m;
      EXPECT_NE(m.find("tau_p = 1.000000e+00"), std::string::npos) << m;
      EXPECT_NE(m.find(strf("at time order %d", r.order)), std::string::npos) << m;
    }
    EXPECT_EQ(stopped, r.refused);
    EXPECT_NEAR(b.lpt.drag_tau_min, 1.0, 1e-14);
  }
  EXPECT_FATAL(
      {
        test::tracker_box b(1, true, 3, {1.0, 0.0, 0.0});
        b.seed({0.5, 0.5, 0.5}, 0.1, 1800.0);
        b.lpt.migrate_and_sample();
        b.lpt.check_drag_stability(0.0);  // a variable step: checked at every advance
        b.lpt.update_time_history(at(0.0));
        b.lpt.preprocess(at(0.5, 1));
        b.lpt.migrate_and_sample();
        b.lpt.preprocess(at(1.05, 2));
      },
      "lpt time step dt = 5.500000e-01 is beyond the stability limit of the particle drag: at "
      "time order 3 Stokes drag is stable only for dt / tau_p below 6/11 = 0.545455, and the "
      "smallest Stokes response time of the particles is tau_p = 1.000000e+00 (dt / tau_p = "
      "0.55); take dt below 5.454545e-01");
  // Tracers have no drag: any step.
  test::tracker_box t(1, false, 3, {1.0, 0.0, 0.0});
  t.seed({0.5, 0.5, 0.5});
  t.lpt.migrate_and_sample();
  t.lpt.check_drag_stability(100.0);
}

// Within the Stokes limit, but the nonlinear correction (1 + C (1 + E) Re^E at Re = 1 with the
// default C and E: 1.253) shortens the response time below dt / (6/11): a warning, no stop;
// without the correction, or with a small slip, nothing.
TEST(DragStep, WarnedWhereOnlyTheNonlinearDragPushesItOver) {
  struct row {
    double C, U;
    bool warned;
  };
  for (const row& r :
       std::vector<row>{{0.15, 10.0, true}, {0.0, 10.0, false}, {0.15, 0.1, false}}) {
    SCOPED_TRACE(std::to_string(r.C) + " " + std::to_string(r.U));
    test::tracker_box b(1, true, 3, {r.U, 0.0, 0.0});
    b.lpt.nonlinear_coefficient = r.C;
    b.lpt.nonlinear_exponent = 0.687;
    b.seed({0.5, 0.5, 0.5}, 0.1, 1800.0);
    b.lpt.migrate_and_sample();
    test::stdio_capture cap;
    b.lpt.check_drag_stability(0.5);
    const std::string out = cap.finish().out;
    EXPECT_EQ(out.find("nonlinear drag correction shortens the response time") != std::string::npos,
              r.warned)
        << out;
    if (r.warned) EXPECT_NE(out.find("dt = 5.000000e-01"), std::string::npos) << out;
  }
}
