// The built-in motion laws, the pivot laws and the Adams-Bashforth step of a point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ale/ale_rigid_kinematics.hpp"
#include "common/time_state.hpp"
#include "math/math.hpp"
#include "support/fatal.hpp"
#include "time_schemes/ab_time_scheme.hpp"

using namespace vork;

namespace {

constexpr double pi = 3.141592653589793;

// Sets the time and the step number only. A test that integrates has to fill dt and dtlag on the
// result itself.
time_state_t at(double t, int32_t tstep = 0) {
  time_state_t s;
  s.t = t;
  s.tstep = tstep;
  return s;
}

}  // namespace

TEST(BodyKinematics, BuiltInLawsAtTheirTimes) {
  // The oscillation velocity is 2 pi f A cos(2 pi f t) per axis. At t = 0.125 the x axis (f = 2)
  // has turned by pi / 2, so its cosine vanishes, while z (f = 0.5) is only at pi / 8.
  ale_body_t osc;
  osc.osc_amplitude = {0.5, 0.0, -0.2};
  osc.osc_frequency = {2.0, 3.0, 0.5};
  ale_body_t harmonic;
  harmonic.rot_type = "harmonic";
  harmonic.rot_amplitude_deg = {10.0, 0.0, 30.0};
  harmonic.rot_frequency = {1.0, 5.0, 0.5};
  ale_body_t ramp;
  ramp.rot_type = "ramp";
  // The y axis has t0 = 0 but a non-zero omega0. The rows expect no rotation about it, so a zero
  // ramp time must switch the axis off instead of being divided by.
  ramp.ramp_t0 = {2.0, 0.0, 0.5};
  ramp.ramp_omega0 = {1.0, 4.0, -3.0};
  ale_body_t step;
  step.rot_type = "smooth_step";
  step.rot_axis = 2;
  step.target_angle_deg = 90.0;
  // The four times bound the phases: rising from 1 to 2, held from 2 to 3, falling from 3 to 4, at
  // rest outside. Only the two sloped phases have an angular velocity.
  step.step_control_times = {1.0, 2.0, 3.0, 4.0};
  ale_body_t flat_step = step;  // no rising phase
  flat_step.step_control_times = {1.0, 1.0, 3.0, 4.0};
  ale_body_t no_angle = step;
  no_angle.target_angle_deg = 0.0;
  const double a90 = 0.017453292519943295 * 90.0;
  // Halfway down the falling phase: the slope of the step at 0.5, times the target angle in
  // radians, over a phase length of 4 - 3 = 1.
  const double fall = -((1.0 / 1.0) * (math_dstepf(0.5) * a90));
  // The ramp reaches 1 - exp(-4.6) of omega0 at t = t0. At t = 2 the z axis with t0 = 0.5 is four
  // ramp times in, hence the factor 4 in its exponent.
  const double ramp_x = (1.0 - std::exp(-4.6)) * 1.0;

  const struct {
    const char* what;
    // A reference, so the bodies above must outlive the table.
    const ale_body_t& body;
    double t;
    vec3_t vel_trans;
    vec3_t vel_ang;
  } rows[] = {
      {"oscillation peak", osc, 0.0, {2 * pi * 2.0 * 0.5, 0.0, 2 * pi * 0.5 * -0.2}, {}},
      {"oscillation quarter period in x", osc, 0.125, {std::cos(pi / 2) * 2 * pi, 0.0,
                                                         std::cos(pi / 8) * 2 * pi * 0.5 * -0.2},
       {}},
      {"harmonic peak", harmonic, 0.0, {},
       {2 * pi * 1.0 * (10.0 * pi / 180), 0.0, 2 * pi * 0.5 * (30.0 * pi / 180)}},
      {"ramp at 0", ramp, 0.0, {}, {0.0, 0.0, 0.0}},
      {"ramp at t0 of x", ramp, 2.0, {}, {ramp_x, 0.0, (1.0 - std::exp(-4.6 * 4)) * -3.0}},
      {"step before t0", step, 0.5, {}, {}},
      {"step rising", step, 1.5, {}, {0.0, pi, 0.0}},
      {"step at t1", step, 2.0, {}, {}},
      {"step held", step, 2.5, {}, {}},
      {"step falling", step, 3.5, {}, {0.0, fall, 0.0}},
      {"step from t3", step, 4.0, {}, {}},
      {"no rising phase", flat_step, 1.0, {}, {}},
      {"no angle", no_angle, 1.5, {}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    body_kinematics_t kin;
    // A non-zero start shows that the call itself resets the center to exactly zero.
    kin.center = {7.0, 7.0, 7.0};
    compute_body_kinematics_built_in(kin, r.body, at(r.t));
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(kin.vel_trans[i], r.vel_trans[i], 1e-13) << i;
      EXPECT_NEAR(kin.vel_ang[i], r.vel_ang[i], 1e-13) << i;
      EXPECT_EQ(kin.center[i], 0.0);
    }
  }
  // Ties the formula to a plain number: the step's slope at 0.5 is 2, and 2 * pi / 2 = pi.
  EXPECT_NEAR(fall, -pi, 1e-13);
}

// Order 1 to 3 with three equal steps: the classical weights, each dt * c_k formed before it
// multiplies its velocity, and the history shifted with the new velocity on top.
TEST(BodyKinematics, AdamsBashforthStepOfAPoint) {
  const double weights[3][3] = {{1.0, 0.0, 0.0}, {1.5, -0.5, 0.0},
                                {23.0 / 12, -16.0 / 12, 5.0 / 12}};
  time_state_t time = at(0.3, 3);
  time.dt = 0.1;
  time.dtlag[0] = 0.1;
  time.dtlag[1] = 0.1;
  const vec3_t vel{1.0, -2.0, 0.25};
  // Three velocities of three components, newest first. The 9s are the oldest: order 3 reads only
  // the first six entries, and the shift pushes the 9s out.
  const vel_lag_t lag0{0.5, 0.125, -1.0, 3.0, 0.75, 2.0, 9.0, 9.0, 9.0};
  for (int32_t order = 1; order <= 3; ++order) {
    SCOPED_TRACE(order);
    double c[4];
    const double dts[3] = {time.dt, time.dtlag[0], time.dtlag[1]};
    ab_time_scheme_compute_coeffs(c, dts, order);
    // Weights beyond the order are compared too, so they must be zero and not left unset.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], weights[order - 1][k], 1e-15);
    vec3_t pos{1.0, 2.0, 3.0};
    vel_lag_t lag = lag0;
    ab_integrate_point_pos(pos, lag, vel, time, order);
    for (int i = 0; i < 3; ++i) {
      double want = 1.0 + i;
      // The comparison below is exact, so the terms are added newest first, as the rounding
      // depends on it. For order 2 and i = 0 this gives 1 + 0.15 - 0.025 = 1.125.
      want = want + vel[i] * (0.1 * c[0]);
      if (order >= 2) want = want + lag0[i] * (0.1 * c[1]);
      if (order >= 3) want = want + lag0[i + 3] * (0.1 * c[2]);
      EXPECT_EQ(pos[i], want) << i;
      EXPECT_EQ(lag[i], vel[i]);
      EXPECT_EQ(lag[i + 3], lag0[i]);
      EXPECT_EQ(lag[i + 6], lag0[i + 3]);
    }
  }
  vec3_t pos{};
  vel_lag_t lag{};
  EXPECT_FATAL(ab_integrate_point_pos(pos, lag, vel, time, 4),
               "The order of the AB time scheme must be 1 to 3.");

  point_tracker_t tr;
  tr.pos = {1.0, 1.0, 1.0};
  advance_point_tracker(tr, vel, time, 1);
  EXPECT_EQ(tr.pos, (vec3_t{1.0 + 1.0 * (0.1 * 1.0), 1.0 + -2.0 * (0.1 * 1.0),
                            1.0 + 0.25 * (0.1 * 1.0)}));
  EXPECT_EQ(tr.vel_lag[0], 1.0);
}

TEST(BodyKinematics, PivotLaws) {
  ale_body_t body;
  body.pivot_value = {1.0, 2.0, 3.0};
  body.osc_amplitude = {0.5, 0.0, 0.25};
  body.osc_frequency = {1.0, 1.0, 2.0};
  pivot_state_t pivot;
  // Stale values that init_pivot_state has to clear.
  pivot.vel = {9.0, 9.0, 9.0};
  init_pivot_state(pivot, body);
  EXPECT_EQ(pivot.pos, body.pivot_value);
  EXPECT_EQ(pivot.vel, (vec3_t{}));
  EXPECT_EQ(pivot.vel_lag, (vel_lag_t{}));

  // "relative": still at tstep 0, one step once tstep > 0; the manager hands in its own
  // members as loc and vel.
  time_state_t time = at(0.0, 0);
  time.dt = 0.5;
  pivot.vel = {1.0, 0.0, -1.0};
  update_pivot_location(pivot, pivot.pos, pivot.vel, time, 1, body);
  EXPECT_EQ(pivot.pos, body.pivot_value);
  EXPECT_EQ(pivot.vel_lag, (vel_lag_t{}));
  time.tstep = 1;
  // One step of order 1 with dt = 0.5: x goes from 1 to 1.5 and z from 3 to 2.5.
  update_pivot_location(pivot, pivot.pos, pivot.vel, time, 1, body);
  EXPECT_EQ(pivot.pos, (vec3_t{1.5, 2.0, 2.5}));
  EXPECT_EQ(pivot.vel_lag[0], 1.0);

  // "relative_sin": the analytic position, history untouched, tstep not tested.
  body.pivot_type = "relative_sin";
  pivot_state_t sine;
  init_pivot_state(sine, body);
  vec3_t loc{};
  update_pivot_location(sine, loc, sine.vel, at(0.0), 1, body);
  EXPECT_EQ(loc, body.pivot_value);
  // At t = 0.125 the x axis (f = 1) is at pi / 4 and z (f = 2) at pi / 2. The y axis has no
  // amplitude, so it must stay at exactly 2.
  update_pivot_location(sine, loc, sine.vel, at(0.125), 1, body);
  EXPECT_NEAR(loc[0], 1.0 + 0.5 * std::sin(pi / 4), 1e-15);
  EXPECT_EQ(loc[1], 2.0);
  EXPECT_NEAR(loc[2], 3.0 + 0.25 * std::sin(pi / 2), 1e-15);
  EXPECT_EQ(sine.pos, loc);
  EXPECT_EQ(sine.vel_lag, (vel_lag_t{}));
}
