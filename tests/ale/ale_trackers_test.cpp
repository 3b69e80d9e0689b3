// The tracker store, the rotation trackers' step, the frame and the pivot and rotation logs;
// the per-step operations allocate nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ale/ale_fixture.hpp"
#include "ale/ale_rotation.hpp"
#include "common/time_state.hpp"
#include "support/alloc_counter.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// Bodies a (zone 3, pivot at the origin) and b (zone 5, pivot (1.5, 0.25, -2)).
json_file two_bodies() {
  return test::ale_case(R"({"fluid": {"boundary_conditions": [
      {"type": "no_slip", "zone_indices": [3, 5], "moving": true}],
    "ale": {"bodies": [
      {"name": "a", "zone_indices": [3], "stiff_geom": {"type": "cheap_dist", "gain": 1.0,
        "decay_profile": "tanh", "stiff_dist": 0.5}},
      {"name": "b", "zone_indices": [5], "pivot": {"value": [1.5, 0.25, -2.0]},
       "stiff_geom": {"type": "cheap_dist", "gain": 1.0, "decay_profile": "tanh",
        "stiff_dist": 0.5}}]}}})");
}

time_state_t step_state(int32_t tstep, double t, double dt) {
  time_state_t s;
  s.tstep = tstep;
  s.t = t;
  s.dt = dt;
  s.dtlag[0] = dt;
  s.dtlag[1] = dt;
  return s;
}

// The log of `f` alone.
template <class F>
std::string log_of(F f) {
  test::scoped_env env;
  env.clear_log_variables();
  test::log_capture log;
  f();
  return log.finish();
}

}  // namespace

TEST(AleTrackers, StoreIdsAndGrowth) {
  {
    ale_manager_t idle;
    EXPECT_EQ(idle.request_tracker({1.0, 2.0, 3.0}, 1), -100);
    EXPECT_TRUE(idle.trackers.empty());
    EXPECT_EQ(idle.n_trackers, 0);
  }
  test::ale_box box;
  box.init(test::ale_case());
  ale_manager_t& m = box.ale;
  ASSERT_EQ(m.n_trackers, 2);
  ASSERT_EQ(m.trackers.size(), 30u);
  // Without a moving boundary nothing is stored.
  m.has_moving_boundary = false;
  EXPECT_EQ(m.request_tracker({1.0, 2.0, 3.0}, 1), -100);
  EXPECT_EQ(m.n_trackers, 2);
  m.has_moving_boundary = true;

  m.pivots[0].vel_lag[4] = 0.75;  // a new tracker continues its pivot's history
  for (int32_t id = 3; id <= 30; ++id)
    EXPECT_EQ(m.request_tracker({double(id), 0.0, 0.0}, 1), id);
  std::vector<point_tracker_t> first(m.trackers.begin(), m.trackers.end());
  EXPECT_EQ(m.trackers.size(), 30u);
  EXPECT_EQ(m.request_tracker({31.0, 0.0, 0.0}, 1), 31);
  ASSERT_EQ(m.trackers.size(), 60u);
  for (int32_t j = 0; j < 30; ++j) {
    EXPECT_EQ(m.trackers[j].pos, first[j].pos) << j;
    EXPECT_EQ(m.trackers[j].vel_lag, first[j].vel_lag) << j;
    EXPECT_EQ(m.trackers[j].body_id, 1) << j;
  }
  EXPECT_EQ(m.get_tracker_pos(31), (vec3_t{31.0, 0.0, 0.0}));
  EXPECT_EQ(m.trackers[30].vel_lag[4], 0.75);
  EXPECT_EQ(m.trackers[0].vel_lag[4], 0.0);
  EXPECT_EQ(m.get_tracker_pos(0), (vec3_t{}));
  EXPECT_EQ(m.get_tracker_pos(32), (vec3_t{}));

  // User code names the body: an id outside the bodies stops.
  for (const int32_t bad : {0, 2})
    EXPECT_FATAL(m.request_tracker({0.0, 0.0, 0.0}, bad),
                 "ALE: request_tracker: body id " + std::to_string(bad) + " must be in 1 to 1");
  EXPECT_EQ(m.n_trackers, 31);
}

// The rotation trackers move with v = vel_trans + w x (pos - center) once tstep > 0; a
// tracker user code requested for the body stays.
TEST(AleTrackers, RotationTrackersStepAndFrame) {
  test::ale_box box;
  box.init(two_bodies());
  ale_manager_t& m = box.ale;
  const int32_t user = m.request_tracker({0.0, 0.0, 5.0}, 2);
  ASSERT_EQ(user, 5);
  body_kinematics_t kin;
  kin.vel_trans = {0.5, 0.0, 0.0};
  kin.vel_ang = {0.0, 0.0, 2.0};
  kin.center = m.pivots[1].pos;
  const vec3_t a0 = m.get_tracker_pos(3), b0 = m.get_tracker_pos(4);
  m.ghost_tracker_coord_step(kin, step_state(0, 0.0, 0.1), 1, 1);
  EXPECT_EQ(m.get_tracker_pos(3), a0);
  m.ghost_tracker_coord_step(kin, step_state(1, 0.1, 0.1), 1, 1);
  // a0 - center = (1, 0, 0): w x r = (0, 2, 0); b0 - center = (0, 1, 0): w x r = (-2, 0, 0).
  EXPECT_EQ(m.get_tracker_pos(3), (vec3_t{a0[0] + 0.5 * 0.1, a0[1] + 2.0 * 0.1, a0[2]}));
  EXPECT_EQ(m.get_tracker_pos(4), (vec3_t{b0[0] + (0.5 - 2.0) * 0.1, b0[1], b0[2]}));
  EXPECT_EQ(m.get_tracker_pos(user), (vec3_t{0.0, 0.0, 5.0}));
  EXPECT_EQ(m.get_tracker_pos(1), (vec3_t{1.0, 0.0, 0.0}));  // body a's trackers stay

  // Trackers turned by 90 degrees about x around the pivot of b: e1 = x, e2 = z, e3 = -y.
  const vec3_t p = m.pivots[1].pos;
  m.trackers[2].pos = {p[0] + 2.0, p[1], p[2]};
  m.trackers[3].pos = {p[0], p[1], p[2] + 0.5};
  m.compute_rotation_matrix(1, step_state(1, 0.1, 0.1));
  const double want[9] = {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, -1.0, 0.0};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(m.rot_mat[9 + k], want[k]) << k;
  for (int k = 0; k < 9; ++k) EXPECT_EQ(m.rot_mat[k], k % 4 == 0 ? 1.0 : 0.0) << k;
  EXPECT_NEAR(ale_rotation_angles_deg(&m.rot_mat[9])[0], 90.0, 1e-12);

  // Nothing here allocates.
  const time_state_t s = step_state(2, 0.2, 0.1);
  body_kinematics_t k2;
  const long n = test::allocations_in([&] {
    for (int32_t ib = 0; ib < 2; ++ib) {
      compute_body_kinematics_built_in(k2, m.config.bodies[ib], s);
      m.ghost_tracker_coord_step(k2, s, 2, ib);
      update_pivot_location(m.pivots[ib], m.pivots[ib].pos, m.pivots[ib].vel, s, 2,
                            m.config.bodies[ib]);
      m.compute_rotation_matrix(ib, s);
      (void)m.get_tracker_pos(m.tracker_ids[2 * ib]);
    }
  });
  EXPECT_EQ(n, 0);
}

TEST(AleTrackers, PivotAndRotationLogs) {
  test::ale_box box;
  box.init(two_bodies());
  ale_manager_t& m = box.ale;
  m.pivots[1].vel = {0.0, -1.0, 0.5};
  const time_state_t s = step_state(1, 0.01, 0.01);
  const std::string head = "\n";  // the heading's one blank prints as an empty line
  const std::vector<int32_t> order{2, 1}, none{};
  EXPECT_EQ(log_of([&] { m.log_pivot(s, &order); }),
            head + "----------Pivot Log-----------\n"
                   "variable, time step, time, body, x_val, y_val, z_val\n"
                   "Total_Pivot_pos  1   1.000000E-02  b   1.5000000000E+00   2.5000000000E-01  "
                   "-2.0000000000E+00\n"
                   "Total_Pivot_vel  1   1.000000E-02  b   0.0000000000E+00  -1.0000000000E+00  "
                   " 5.0000000000E-01\n"
                   "Total_Pivot_pos  1   1.000000E-02  a   0.0000000000E+00   0.0000000000E+00  "
                   " 0.0000000000E+00\n"
                   "Total_Pivot_vel  1   1.000000E-02  a   0.0000000000E+00   0.0000000000E+00  "
                   " 0.0000000000E+00\n");
  EXPECT_EQ(log_of([&] { m.log_pivot(s, &none); }),
            head + "----------Pivot Log-----------\n"
                   "variable, time step, time, body, x_val, y_val, z_val\n");

  // Body a turned by 30 degrees about z.
  const double c = std::cos(3.141592653589793 / 6), sn = std::sin(3.141592653589793 / 6);
  m.trackers[0].pos = {c, sn, 0.0};
  m.trackers[1].pos = {-sn, c, 0.0};
  m.compute_rotation_matrix(0, s);
  const std::string rot = log_of([&] { m.log_rot_angles(s); });
  EXPECT_EQ(rot, head + "---------Rotation log---------\n"
                        "variable, time step, time, body, x_val, y_val, z_val\n"
                        "Total_Rot_deg    1   1.000000E-02  a   0.0000000000E+00  "
                        "-0.0000000000E+00   3.0000000000E+01\n"
                        "Total_Rot_deg    1   1.000000E-02  b   0.0000000000E+00  "
                        "-0.0000000000E+00   0.0000000000E+00\n");

  const std::vector<int32_t> bad{3};
  EXPECT_FATAL(m.log_rot_angles(s, &bad), "ALE: log_rot_angles: body id 3 must be in 1 to 2");
  // Without a moving boundary the logs say nothing.
  m.has_moving_boundary = false;
  EXPECT_EQ(log_of([&] { m.log_pivot(s); }), "");
}
