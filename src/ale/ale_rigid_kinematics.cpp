/*
 * Evaluates the prescribed motion of a body at a given time and moves points by integrating
 * velocities. The motion laws depend on time and the body's settings alone, while the integration
 * carries state in a position and its velocity history. A pivot either follows that integration or
 * takes an analytic position, depending on its type; trackers always integrate. Each integration
 * step also shifts the history, so it must run exactly once per point and time step.
 */
#include "ale/ale_rigid_kinematics.hpp"

#include <cmath>

#include "common/time_state.hpp"
#include "math/math.hpp"
#include "time_schemes/ab_time_scheme.hpp"

namespace vork {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double deg_to_rad = 0.017453292519943295;
// Sets how fast the ramp law saturates: at t = ramp_t0 the factor is 1 - exp(-4.6), about 0.99 of
// ramp_omega0.
constexpr double ramp_constant = 4.6;

// Angular velocity of the smooth step at t: up from 0 to `a` on [t0, t1), held, back down on
// [t2, t3). Empty intervals give 0 rather than a division by zero.
double smooth_step_velocity(const std::array<double, 4>& tc, double a, double t) {
  const double t0 = tc[0], t1 = tc[1], t2 = tc[2], t3 = tc[3];
  if (t < t0) return 0.0;
  if (t < t1) {
    if (!(t1 > t0)) return 0.0;
    const double x = (t - t0) / (t1 - t0);
    // Dividing by the interval length converts the slope in x to a rate in time. With t0 = 1, t1 =
    // 3 and t = 2, x is 0.5 and the slope is halved.
    return (1.0 / (t1 - t0)) * (math_dstepf(x) * a);
  }
  if (t < t2) return 0.0;
  if (t < t3) {
    if (!(t3 > t2)) return 0.0;
    const double x = (t - t2) / (t3 - t2);
    return -((1.0 / (t3 - t2)) * (math_dstepf(x) * a));
  }
  return 0.0;
}

}  // namespace

void compute_body_kinematics_built_in(body_kinematics_t& kin, const ale_body_t& body,
                                      const time_state_t& time) {
  // Clears both velocities, so an axis without amplitude, or a rot_type matching no branch,
  // contributes no motion.
  kin = body_kinematics_t{};
  const double t = time.t;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(body.osc_amplitude[i]) > 0.0) {
      const double f = body.osc_frequency[i];
      const double w = (f + f) * pi;
      // Time derivative of amplitude * sin(w t), the same displacement that the "relative_sin"
      // pivot evaluates directly.
      kin.vel_trans[i] = std::cos(w * t) * (body.osc_amplitude[i] * w);
    }
  }
  if (body.rot_type == "harmonic") {
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(body.rot_amplitude_deg[i]) > 0.0) {
        const double a = deg_to_rad * body.rot_amplitude_deg[i];
        const double w = 2.0 * body.rot_frequency[i] * pi;
        kin.vel_ang[i] = std::cos(w * t) * (w * a);
      }
    }
  } else if (body.rot_type == "ramp") {
    for (int i = 0; i < 3; ++i) {
      // The test on ramp_t0 also keeps the division below away from zero.
      if (body.ramp_t0[i] > 0.0 && std::fabs(body.ramp_omega0[i]) > 0.0)
        kin.vel_ang[i] =
            (1.0 - std::exp(-(ramp_constant * t / body.ramp_t0[i]))) * body.ramp_omega0[i];
    }
  } else if (body.rot_type == "smooth_step") {
    if (std::fabs(body.target_angle_deg) > 0.0) {
      const double a = deg_to_rad * body.target_angle_deg;
      // Set-up admits axes 1..3 only; any other value leaves the motion absent.
      if (body.rot_axis >= 1 && body.rot_axis <= 3)
        kin.vel_ang[body.rot_axis - 1] = smooth_step_velocity(body.step_control_times, a, t);
    }
  }
}

void update_pivot_location(pivot_state_t& pivot, vec3_t& loc, const vec3_t& vel,
                           const time_state_t& time, int32_t order, const ale_body_t& body) {
  if (body.pivot_type == "relative") {
    // At step 0 the pivot stays put and its history is left untouched.
    if (time.tstep > 0) ab_integrate_point_pos(pivot.pos, pivot.vel_lag, vel, time, order);
    loc = pivot.pos;
  } else if (body.pivot_type == "relative_sin") {
    for (int i = 0; i < 3; ++i)
      loc[i] = std::sin((2.0 * body.osc_frequency[i] * pi) * time.t) * body.osc_amplitude[i] +
               body.pivot_value[i];
    pivot.pos = loc;
  }
}

void ab_integrate_point_pos(vec3_t& pos, vel_lag_t& vel_lag, const vec3_t& vel,
                            const time_state_t& time, int32_t order) {
  double c[4] = {0.0, 0.0, 0.0, 0.0};
  // Current step size first, then the two before it, so the weights account for a varying dt.
  const double dts[3] = {time.dt, time.dtlag[0], time.dtlag[1]};
  ab_time_scheme_compute_coeffs(c, dts, order);
  const double dt = time.dt;
  // A caller may hand in a level of the history itself: keep the velocity before the shift.
  const vec3_t v = vel;
  for (int i = 0; i < 3; ++i) pos[i] = pos[i] + v[i] * (dt * c[0]);
  // Weight k goes with history level k - 2: at order 3, c[1] multiplies entries 0 to 2 and c[2]
  // entries 3 to 5.
  for (int32_t k = 2; k <= order; ++k)
    for (int i = 0; i < 3; ++i) pos[i] = pos[i] + vel_lag[i + 3 * (k - 2)] * (dt * c[k - 1]);
  // Oldest level first; the reverse order would copy the newest velocity into every level.
  for (int i = 0; i < 3; ++i) {
    vel_lag[i + 6] = vel_lag[i + 3];
    vel_lag[i + 3] = vel_lag[i];
    vel_lag[i] = v[i];
  }
}

void advance_point_tracker(point_tracker_t& tracker, const vec3_t& vel, const time_state_t& time,
                           int32_t order) {
  ab_integrate_point_pos(tracker.pos, tracker.vel_lag, vel, time, order);
}

void init_pivot_state(pivot_state_t& pivot, const ale_body_t& body) {
  pivot = pivot_state_t{};
  pivot.pos = body.pivot_value;
}

}  // namespace vork
