// The per-step operations of the moving-mesh manager: the mesh velocity from the bodies'
// rigid motions weighted by their base shapes, and the Adams-Bashforth move of the mesh.
// Neither communicates nor allocates.
#include "ale/ale_manager.hpp"
#include "ale/ale_routines.hpp"
#include "common/profiler.hpp"
#include "common/time_state.hpp"
#include "sem/coef.hpp"

namespace vork {

// Carries pivots, trackers and mesh to the new time with velocities that an earlier
// update_mesh_velocity stored, so that call must come first, as it does before the step loop of
// the preview.
void ale_manager_t::advance_mesh(coef_t& coef, const time_state_t& time, int32_t order) {
  if (!moving()) return;
  profiler_start_region("ALE update mesh");
  for (int32_t ib = 0; ib < config.nbodies; ++ib) {
    ghost_tracker_coord_step(body_kin[ib], time, order, ib);
    // The pivot's own position and velocity go in as loc and vel; this velocity dates from the
    // last update_mesh_velocity.
    update_pivot_location(pivots[ib], pivots[ib].pos, pivots[ib].vel, time, order,
                          config.bodies[ib]);
  }
  // The masses of the previous levels are those of the mesh before it moves.
  coef.update_lagged_mass();
  // The move reads the lag series before the updates below, while they still hold the levels older
  // than the current wm fields.
  update_ale_mesh(coef, *wm_x, *wm_y, *wm_z, wm_x_lag, wm_y_lag, wm_z_lag, time, order, "ab");
  wm_x_lag.update();
  wm_y_lag.update();
  wm_z_lag.update();
  profiler_end_region("ALE update mesh");
}

// The built-in laws fill kin first, then a registered user hook may overwrite either velocity
// through the pointers. The center stays zero here; the caller sets it.
body_kinematics_t ale_manager_t::body_motion(int32_t ib, const time_state_t& time) const {
  const ale_body_t& body = config.bodies[ib];
  body_kinematics_t kin;
  compute_body_kinematics_built_in(kin, body, time);
  if (ale_hook_set(user_rigid_kinematics, &dummy_user_ale_rigid_kinematics)) {
    ale_rigid_kinematics_data_t data{&body, &kin.vel_trans, &kin.vel_ang};
    user_rigid_kinematics(&data, time);
  }
  return kin;
}

void ale_manager_t::update_mesh_velocity(coef_t& coef, const time_state_t& time) {
  if (!moving()) return;
  profiler_start_region("ALE add mesh velocity");
  *wm_x = 0.0;
  *wm_y = 0.0;
  *wm_z = 0.0;
  // Each body adds its share to the fields just zeroed, so contributions sum where base shapes
  // overlap.
  for (int32_t ib = 0; ib < config.nbodies; ++ib) {
    const ale_body_t& body = config.bodies[ib];
    body_kinematics_t kin = body_motion(ib, time);
    kin.center = pivots[ib].pos;
    pivots[ib].vel = kin.vel_trans;
    body_kin[ib].center = pivots[ib].pos;
    body_kin[ib].vel_trans = kin.vel_trans;
    body_kin[ib].vel_ang = kin.vel_ang;
    // Must precede the kinematics call, which reads this body's nine entries of rot_mat; body 2
    // starts at entry 18.
    compute_rotation_matrix(ib, time);
    add_kinematics_to_mesh_velocity(*wm_x, *wm_y, *wm_z, x_ref, y_ref, z_ref, phi[ib], coef, kin,
                                    &rot_mat[9 * static_cast<std::size_t>(ib)],
                                    body.pivot_value);
    set_pivot_basis_for_checkpoint(ib);
  }
  // Runs after the body loop, so the hook sees the summed velocity and can change it in place.
  if (ale_hook_set(user_mesh_velocity, &dummy_user_ale_mesh_velocity)) {
    ale_mesh_velocity_data_t data{wm_x,   wm_y,   wm_z,      &coef, &x_ref,
                                  &y_ref, &z_ref, phi.get(), config.nbodies};
    user_mesh_velocity(&data, time);
  }
  profiler_end_region("ALE add mesh velocity");
}

}  // namespace vork
