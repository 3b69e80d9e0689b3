// The tracker's per-step work on a hand-wired box: the drag law, the clock with its start
// time, the Adams-Bashforth orders and the snapshot table.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/time_state.hpp"
#include "support/scratch_dir.hpp"
#include "time_schemes/ab_time_scheme.hpp"
#include "tracker_fixture.hpp"

using namespace vork;

using test::at;

// One table: with the fluid moving at U the acceleration of a particle at rest follows
// (1 + C Re^E) (U - up) / tau; Re = 0 gives f = 1 (no 0^E trouble), C = 0 pure Stokes drag.
TEST(Drag, AccelerationByTheDragLaw) {
  struct row {
    double C, E, U, up;
  };
  const double mu = 0.7, rho_f = 1.3, d = 0.1, rho_p = 180.0;
  for (const row& r : std::vector<row>{{0.15, 0.687, 2.0, 2.0}, {0.0, 0.687, 2.0, 0.0},
                                       {0.15, 0.687, 2.0, 0.5}, {0.3, 1.0, -1.0, 0.25}}) {
    SCOPED_TRACE(r.C);
    test::tracker_box b(1, true, 3, {r.U, 0.0, 0.0}, mu, rho_f);
    b.lpt.nonlinear_coefficient = r.C;
    b.lpt.nonlinear_exponent = r.E;
    b.seed({0.4, 0.5, 0.5}, d, rho_p);
    b.lpt.particles.u = r.up;
    b.lpt.migrate_and_sample();
    const double tau = rho_p * d * d / (18.0 * mu);
    const double Re = std::fabs(r.U - r.up) * d * rho_f / mu;
    const double want = (1.0 + r.C * std::pow(Re, r.E)) * (r.U - r.up) / tau;
    EXPECT_NEAR(b.lpt.particles.ax.x()[0], want, 1e-12 * std::fabs(r.U) / tau);
    EXPECT_EQ(b.lpt.particles.ay.x()[0], 0.0);
    if (r.C == 0.0)
      EXPECT_NEAR(b.lpt.particles.ax.x()[0], 18.0 * mu * r.U / (rho_p * d * d), 1e-12);
    if (r.U == r.up) EXPECT_EQ(b.lpt.particles.ax.x()[0], 0.0);
  }
}

// A particle released at rest in uniform U under Stokes drag (C = 0) follows U (1 - e^(-t/tau))
// to within the error of the Adams-Bashforth steps, at first and at third order.
TEST(Drag, ReleaseAtRestFollowsTheResponse) {
  for (int32_t order : {1, 3}) {
    test::tracker_box b(1, true, order, {1.0, 0.0, 0.0}, 1.0, 1.0);
    b.lpt.nonlinear_coefficient = 0.0;
    b.seed({0.1, 0.5, 0.5}, 0.1, 180.0);  // tau = 0.1
    b.lpt.update_time_history(at(0.0));
    b.lpt.migrate_and_sample();
    const double h = 0.002, tau = 0.1;
    double err = 0.0;
    for (int s = 1; s <= 100; ++s) {
      b.lpt.preprocess(at(s * h, s));
      b.lpt.migrate_and_sample();
      err = std::max(err, std::fabs(b.lpt.particles.u.x()[0] - (1.0 - std::exp(-s * h / tau))));
    }
    EXPECT_LT(err, order == 1 ? 1e-2 : 5e-4) << order;
    EXPECT_EQ(b.lpt.particles.n, 1);
  }
}

// Start time 1.0, steps ending at 0.9, 1.05 and 1.2: advances of 0, 0.05 and 0.15; a second
// preprocess at the same time moves nothing and keeps nhist, and the advance after it is
// second order with the earlier step as its lag (finite).
TEST(LptClock, StartTimeAndRepeatedCalls) {
  test::tracker_box b(2, false, 3, {2.0, 0.0, 0.0});
  b.lpt.start_time = 1.0;
  b.seed({0.2, 0.5, 0.5});
  b.lpt.update_time_history(at(0.0));
  b.lpt.migrate_and_sample();
  EXPECT_EQ(b.lpt.time.t, 1.0);
  const double x0 = b.lpt.particles.x.x()[0];
  b.lpt.preprocess(at(0.9, 1));
  b.lpt.compute(at(0.9, 1));
  EXPECT_EQ(b.lpt.particles.x.x()[0], x0);
  EXPECT_EQ(b.lpt.nhist, 0);
  b.lpt.preprocess(at(1.05, 2));
  EXPECT_NEAR(b.lpt.time.dt, 0.05, 1e-15);
  EXPECT_NEAR(b.lpt.particles.x.x()[0], x0 + 2.0 * 0.05, 1e-14);
  EXPECT_EQ(b.lpt.nhist, 1);
  const double x1 = b.lpt.particles.x.x()[0];
  b.lpt.preprocess(at(1.05, 2));
  EXPECT_EQ(b.lpt.time.dt, 0.0);
  EXPECT_EQ(b.lpt.particles.x.x()[0], x1);
  EXPECT_EQ(b.lpt.nhist, 1);
  b.lpt.compute(at(1.05, 2));
  b.lpt.preprocess(at(1.2, 3));
  EXPECT_NEAR(b.lpt.time.dt, 0.15, 1e-15);
  EXPECT_NEAR(b.lpt.particles.x.x()[0], x1 + 2.0 * 0.15, 1e-13);
  EXPECT_EQ(b.lpt.time.tlag[0], 1.05);
  EXPECT_NEAR(b.lpt.time.dtlag[0], 0.05, 1e-15);  // the repeated call lost no step length
  EXPECT_EQ(b.lpt.nhist, 2);
}

// Constant step h at order 3: the third advance uses 23/12, -16/12, 5/12, bit-equal to the
// update with the products (c_i h) formed first; the first two are first and second order.
TEST(LptClock, ThirdOrderOnTheThirdAdvance) {
  test::tracker_box b(1, false, 3, {0.0, 0.0, 0.0});
  b.seed({0.5, 0.5, 0.5});
  const double h = 0.01;
  b.lpt.update_time_history(at(0.0));
  const double vel[3] = {0.3, -0.7, 1.1};  // velocities of the three advances
  double x = b.lpt.particles.x.x()[0];
  for (int s = 1; s <= 3; ++s) {
    b.lpt.particles.u = vel[s - 1];
    b.lpt.preprocess(at(s * h, s));
    double c[4] = {0, 0, 0, 0};
    const double dts[10] = {h, h, h};
    ab_time_scheme_compute_coeffs(c, dts, s);
    if (s == 3) {
      EXPECT_NEAR(c[0], 23.0 / 12.0, 1e-14);
      EXPECT_NEAR(c[1], -16.0 / 12.0, 1e-14);
      EXPECT_NEAR(c[2], 5.0 / 12.0, 1e-14);
    }
    if (s == 1) x = x + (c[0] * h) * vel[0];
    if (s == 2) x = (x + (c[0] * h) * vel[1]) + (c[1] * h) * vel[0];
    if (s == 3) x = ((x + (c[0] * h) * vel[2]) + (c[1] * h) * vel[1]) + (c[2] * h) * vel[0];
    EXPECT_EQ(b.lpt.particles.x.x()[0], x) << s;
  }
}

// Three inertial particles at step 7, time 0.35: a table of 11-value rows starting 7, 0.35, id.
TEST(LptSnapshot, InertialTable) {
  const test::scratch_dir dir("lpt_snapshot");
  test::tracker_box b(1, true, 3, {0.0, 0.0, 0.0});
  b.seed({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}, 0.01, 900.0);
  b.lpt.output.init(dir / "p.csv", true, 0);
  b.lpt.write_snapshot(at(0.35, 7));
  b.lpt.output.free();
  std::ifstream in(dir / "p_0.csv");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "tstep,time,particle_id,x,y,z,u,v,w,d,rho");
  int rows = 0;
  while (std::getline(in, line)) {
    std::vector<double> v;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) v.push_back(std::stod(cell));
    ASSERT_EQ(v.size(), 11u);
    ++rows;
    EXPECT_EQ(v[0], 7.0);
    EXPECT_EQ(v[1], 0.35);
    EXPECT_EQ(v[2], rows);
    EXPECT_NEAR(v[3], 0.1 + 0.3 * (rows - 1), 1e-15);
    EXPECT_EQ(v[9], 0.01);
    EXPECT_EQ(v[10], 900.0);
  }
  EXPECT_EQ(rows, 3);
}
