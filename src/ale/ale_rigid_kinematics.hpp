#pragma once
// Rigid motion of the moving bodies: the records a body is described by, its motion at one
// instant, its pivot and the points carried with it, the built-in motion laws and the
// Adams-Bashforth step that moves a point from its velocity history. No routine here
// communicates: every rank evaluates the same bodies from the same inputs, so pivots and
// trackers agree on all ranks. Nothing allocates.
//
// Velocity histories are 3 x 3, column-major: entry i + 3*k holds component i of level k,
// level 0 being the velocity of the most recent step.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vork {

class time_state_t;

using vec3_t = std::array<double, 3>;
using vel_lag_t = std::array<double, 9>;

/// The region in which a body stiffens the mesh for the base-shape solve.
struct stiffness_geometry_t {
  std::string type = "cheap_dist";         // "cheap_dist", "cylinder" or "sphere"
  std::string decay_profile = "gaussian";  // "gaussian" or "tanh"
  double gain = 0.0;
  vec3_t center{};          // cylinder, sphere
  double radius = 0.0;      // cylinder, sphere
  double stiff_dist = 0.0;  // cheap_dist
  double cutoff_coef = 0.0;
};

/// One moving body. Names and types are cut to 32 characters and kept without trailing
/// blanks.
struct ale_body_t {
  int32_t id = 0;  // position in the case file's list, from 1; also its pivot's number
  std::string name = "body";
  stiffness_geometry_t stiff_geom;
  vec3_t osc_amplitude{};
  vec3_t osc_frequency{};
  std::string pivot_type = "relative";  // "relative" or "relative_sin"
  std::string rot_type;                 // "harmonic", "ramp", "smooth_step", or empty: no rotation
  vec3_t rot_amplitude_deg{};
  vec3_t rot_frequency{};
  vec3_t pivot_value{};
  std::array<double, 4> step_control_times{};  // t0, t1, t2, t3 of the smooth step
  double target_angle_deg = 0.0;
  int32_t rot_axis = 3;  // axis of the smooth step: 1 x, 2 y, 3 z
  vec3_t ramp_omega0{};
  vec3_t ramp_t0{1.0, 1.0, 1.0};
  std::vector<int32_t> zone_indices;  // labeled zones forming the body's surface
};

/// The moving-mesh configuration.
struct ale_config_t {
  std::string stiffness_type = "built-in";
  bool output_base_shape = true;
  bool output_stiffness = false;
  std::vector<ale_body_t> bodies;
  int32_t nbodies = 0;
};

/// A body's rigid motion at one instant.
struct body_kinematics_t {
  vec3_t vel_trans{};
  vec3_t vel_ang{};  // about the x, y and z axes
  vec3_t center{};   // where the rotation applies; set by the callers, never by the laws
};

/// A body's pivot (centre of rotation).
struct pivot_state_t {
  vec3_t pos{};
  vel_lag_t vel_lag{};
  vec3_t vel{};  // the body's translational velocity at the current time
};

/// A point carried rigidly with a body.
struct point_tracker_t {
  vec3_t pos{};
  vel_lag_t vel_lag{};
  int32_t body_id = 0;
};

/// Zeroes `kin`, then its velocities from the body's built-in oscillation and rotation laws
/// at the time `t` of `time`.
void compute_body_kinematics_built_in(body_kinematics_t& kin, const ale_body_t& body,
                                      const time_state_t& time);
/// Moves the pivot by the body's pivot law and returns its position in `loc` ("relative":
/// one Adams-Bashforth step with `vel` once tstep > 0; "relative_sin": the analytic position
/// of the oscillation). `loc` and `vel` may be the pivot's own members.
void update_pivot_location(pivot_state_t& pivot, vec3_t& loc, const vec3_t& vel,
                           const time_state_t& time, int32_t order, const ale_body_t& body);
/// pos += dt * (sum of the AB weights of `order` times vel and the history), with each
/// dt * c_k formed first; then the history shifts and takes `vel` as its newest level. Stops
/// with "The order of the AB time scheme must be 1 to 3." for another order.
void ab_integrate_point_pos(vec3_t& pos, vel_lag_t& vel_lag, const vec3_t& vel,
                            const time_state_t& time, int32_t order);
/// ab_integrate_point_pos on the tracker's position and history.
void advance_point_tracker(point_tracker_t& tracker, const vec3_t& vel, const time_state_t& time,
                           int32_t order);
/// The pivot at the body's initial pivot value, history and velocity zero.
void init_pivot_state(pivot_state_t& pivot, const ale_body_t& body);

}  // namespace vork
