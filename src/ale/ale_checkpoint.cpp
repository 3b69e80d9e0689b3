// The moving-mesh state in checkpoints: what the manager hands to the checkpoint record, the
// flat buffers of pivots and rotation trackers it keeps for it, and the completion of a
// restart once the record was filled from a file.
#include <span>

#include "ale/ale_manager.hpp"
#include "common/checkpoint.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "fluid/advection.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

// Tests active, not moving(), so a manager without a moving boundary registers its state too. The
// per-body buffers, lagged masses and lag series must already be set up, hence the call near the
// end of init.
void ale_manager_t::register_checkpoint_fields(coef_t& coef, chkp_t& chkp) {
  if (!active) return;
  dofmap_t& dof = const_cast<dofmap_t&>(*coef.dof);
  const auto n = static_cast<std::size_t>(dof.size());
  // The spans are views, so they hold only while the coordinate vectors and the lagged masses keep
  // their storage.
  chkp.add_ale(std::span<double>(dof.x), std::span<double>(dof.y), std::span<double>(dof.z),
               dof.x_d, dof.y_d, dof.z_d, std::span<double>(coef.Blag, n),
               std::span<double>(coef.Blaglag, n), coef.Blag_d, coef.Blaglag_d, *wm_x, *wm_y,
               *wm_z, wm_x_lag, wm_y_lag, wm_z_lag, pivot_pos_chkp, pivot_vel_lag_chkp,
               tracker_pos_chkp, tracker_vel_lag_chkp);
}

// Flattens the per-body histories so that the level is the outermost index and the bodies are
// interleaved within a level. With nb = 2, body position 1, component 2 and level 1 go to row 3*1
// + 2 = 5, index 5 + 6*1 = 11. set_pivot_restart reads with the same formulas, so both must change
// together.
void ale_manager_t::set_pivot_basis_for_checkpoint(int32_t ib) {
  if (!moving()) return;
  const std::size_t nb = static_cast<std::size_t>(config.nbodies);
  const std::size_t b = static_cast<std::size_t>(ib);
  const pivot_state_t& pv = pivots[b];
  for (std::size_t c = 0; c < 3; ++c) {
    pivot_pos_chkp[3 * b + c] = pv.pos[c];
    for (std::size_t l = 0; l < 3; ++l)
      pivot_vel_lag_chkp[(3 * b + c) + 3 * nb * l] = pv.vel_lag[c + 3 * l];
  }
  for (std::size_t t = 0; t < 2; ++t) {
    const int32_t id = tracker_ids[2 * b + t];
    const vec3_t pos = get_tracker_pos(id);
    // Ids count from 1, so 0 and no_tracker fail this test. Their position comes back as zeros
    // from get_tracker_pos, and their history is zeroed to match.
    const bool stored = id >= 1 && id <= n_trackers;
    for (std::size_t c = 0; c < 3; ++c) {
      tracker_pos_chkp[6 * b + 3 * t + c] = pos[c];
      for (std::size_t l = 0; l < 3; ++l)
        tracker_vel_lag_chkp[(6 * b + 3 * t + c) + 6 * nb * l] =
            stored ? trackers[static_cast<std::size_t>(id - 1)].vel_lag[c + 3 * l] : 0.0;
    }
  }
}

void ale_manager_t::set_pivot_restart(double t) {
  time_state_t at{};
  at.t = t;
  const std::size_t nb = static_cast<std::size_t>(config.nbodies);
  for (std::size_t b = 0; b < nb; ++b) {
    // Only the velocities of this result are kept; the centre is replaced below by the pivot
    // position from the checkpoint.
    const body_kinematics_t kin = body_motion(static_cast<int32_t>(b), at);
    pivot_state_t& pv = pivots[b];
    pv.vel = kin.vel_trans;
    for (std::size_t c = 0; c < 3; ++c) pv.pos[c] = pivot_pos_chkp[3 * b + c];
    body_kin[b].center = pv.pos;
    body_kin[b].vel_trans = kin.vel_trans;
    body_kin[b].vel_ang = kin.vel_ang;
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t l = 0; l < 3; ++l)
        pv.vel_lag[c + 3 * l] = pivot_vel_lag_chkp[(3 * b + c) + 3 * nb * l];
    for (std::size_t tk = 0; tk < 2; ++tk) {
      const int32_t id = tracker_ids[2 * b + tk];
      if (id < 1 || id > n_trackers) continue;
      point_tracker_t& tr = trackers[static_cast<std::size_t>(id - 1)];
      for (std::size_t c = 0; c < 3; ++c) {
        tr.pos[c] = tracker_pos_chkp[6 * b + 3 * tk + c];
        for (std::size_t l = 0; l < 3; ++l)
          tr.vel_lag[c + 3 * l] = tracker_vel_lag_chkp[(6 * b + 3 * tk + c) + 6 * nb * l];
      }
    }
  }
}

void ale_manager_t::sync_chkp(coef_t& coef, const space_t& Xh, advection_t& adv, chkp_t& chkp,
                              gs_t& gs) {
  if (!active) return;
  if (chkp.previous_mesh_loaded())
    vork_error(
        "ALE restart failed: The current mesh has a different number of elements than the "
        "checkpoint.");
  // The points per direction decide whether the loaded fields were interpolated and need the
  // averaging below.
  const bool other_order = chkp.previous_space.lx != Xh.lx;
  const int32_t n = coef.dof->size();
  if (other_order) {
    // Values interpolated element by element may differ between the copies of a shared
    // point: weighting by the inverse multiplicity and summing leaves their average.
    const double* mult = coef.mult.data();
    // A point shared by two elements with values 1.0 and 1.2 has weight 0.5 in each: the sum 0.5 +
    // 0.6 leaves 1.1 in both copies.
    for (field_t* f : {wm_x, wm_y, wm_z}) col2(f->x(), mult, n);
    for (int32_t l = 0; l < wm_x_lag.size(); ++l)
      for (field_series_t* s : {&wm_x_lag, &wm_y_lag, &wm_z_lag}) col2(s->lf(l).x(), mult, n);
    // The gather-scatter adds each component by itself, so the vector is rotated before the sum
    // and back after it.
    auto average = [&](field_t& x, field_t& y, field_t& z) {
      rotate_cyc_r4(x.x(), y.x(), z.x(), 1, coef);
      for (field_t* f : {&x, &y, &z}) gs.op_fld(*f, GS_OP_ADD);
      rotate_cyc_r4(x.x(), y.x(), z.x(), 0, coef);
    };
    average(*wm_x, *wm_y, *wm_z);
    for (int32_t l = 0; l < wm_x_lag.size(); ++l)
      average(wm_x_lag.lf(l), wm_y_lag.lf(l), wm_z_lag.lf(l));
  }
  set_pivot_restart(chkp.t);
  // Must precede the copies below, which take the current mass matrix from coef.B.
  coef.recompute_metrics();
  // The saved masses belong to another order: both lagged levels restart from the current one.
  if (other_order && coef.lagged_mass_owned()) {
    copy(coef.Blag, coef.B.data(), n);
    copy(coef.Blaglag, coef.B.data(), n);
  }
  // Comes last because it works from the metrics of coef renewed above.
  adv.recompute_metrics(coef, true);
}

}  // namespace vork
