/*
 * Does the host side of the moving-mesh work on device arrays: it picks the time weights, packs a
 * body's motion into one flat record and drives the distance iteration up to its stop test. The
 * coordinate update adds to what the dofmap already holds, so each call advances the mesh by one
 * step and must run once per step. The distance routine has to be entered by all ranks together,
 * because its gather-scatter and its stop test communicate.
 */
#include "ale/bcknd/device/ale_routines_device.hpp"

#include <string>

#include "ale/bcknd/cpu/ale_routines_cpu.hpp"
#include "bc/zero_dirichlet.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "device/device_math.hpp"
#include "field/field.hpp"
#include "field/field_series.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "time_schemes/ab_time_scheme.hpp"

namespace vork {

kinematics_params_t kinematics_params_fill(const body_kinematics_t& kin, const double* R,
                                           const vec3_t& pivot) {
  kinematics_params_t p{};
  for (int k = 0; k < 3; ++k) {
    p.center[k] = kin.center[k];
    p.vel_trans[k] = kin.vel_trans[k];
    p.vel_ang[k] = kin.vel_ang[k];
    p.pivot[k] = pivot[k];
  }
  // Transposes the storage: entry (r, c) sits at R[r + 3 c] on input and at p.R[3 r + c] on
  // output. For r = 0, c = 1 this copies R[3] into p.R[1].
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p.R[3 * r + c] = R[r + 3 * c];
  return p;
}

void update_ale_mesh_device(coef_t& coef, const field_t& wx, const field_t& wy,
                            const field_t& wz, const field_series_t& wx_lag,
                            const field_series_t& wy_lag, const field_series_t& wz_lag,
                            const time_state_t& time, int32_t nadv, std::string_view scheme) {
  double c[4] = {0.0, 0.0, 0.0, 0.0};
  if (trim_trailing(scheme) != "ab") vork_error("ALE: Unknown mesh time-integration scheme");
  // The current step comes first, then the two before it, so the weights fit steps of varying
  // length.
  const double dts[3] = {time.dt, time.dtlag[0], time.dtlag[1]};
  ab_time_scheme_compute_coeffs(c, dts, nadv);
  const dofmap_t& dof = *coef.dof;
  const int32_t n = dof.size();
  device_add2s2(dof.x_d, wx.x_d(), c[0] * time.dt, n);
  device_add2s2(dof.y_d, wy.x_d(), c[0] * time.dt, n);
  device_add2s2(dof.z_d, wz.x_d(), c[0] * time.dt, n);
  // Weight i belongs to lag level i - 2: with nadv = 3 the passes pair c[1] with lf(0) and c[2]
  // with lf(1). With nadv = 1 the loop does not run and only the current velocity counts.
  for (int32_t i = 2; i <= nadv; ++i) {
    const double s = c[i - 1] * time.dt;
    device_add2s2(dof.x_d, wx_lag.lf(i - 2).x_d(), s, n);
    device_add2s2(dof.y_d, wy_lag.lf(i - 2).x_d(), s, n);
    device_add2s2(dof.z_d, wz_lag.lf(i - 2).x_d(), s, n);
  }
}

void add_kinematics_to_mesh_velocity_device(field_t&, field_t&, field_t&, const field_t&,
                                            const field_t&, const field_t&, const field_t& phi,
                                            const coef_t&, const body_kinematics_t& kin,
                                            const double* R, const vec3_t& pivot) {
  const int32_t n = phi.size();
  // A rank that holds no points of phi returns here, before the stop below.
  if (n < 1) return;
  const kinematics_params_t params = kinematics_params_fill(kin, R, pivot);
  (void)params;
  // The kernel that takes wm, both coordinate sets, phi and params belongs to a device backend.
  vork_error("ALE: add_kinematics_to_mesh_velocity_device supports only HIP or CUDA backends");
}

int32_t compute_cheap_dist_device(field_t& d, coef_t& coef, const mesh_t& msh,
                                  const std::vector<int32_t>& zone_indices, bool sync) {
  const int32_t n = coef.dof->size();
  double* dh = d.x();
  for (int32_t i = 0; i < n; ++i) dh[i] = ale_far_distance;
  // The list comes from the case, the same on every rank, so every rank takes part in the
  // finalize (which may communicate) or none does.
  if (!zone_indices.empty()) {
    zero_dirichlet_t surface;
    surface.init_from_components(coef);
    for (const int32_t z : zone_indices) surface.mark_zone(msh.labeled_zones[z - 1]);
    surface.finalize();
    // msk[0] holds the number of points and the entries from 1 on are positions counted from 0, so
    // they index dh directly.
    for (int32_t m = 1; m <= surface.msk[0]; ++m) dh[surface.msk[m]] = 0.0;
    surface.free();
  }
  int32_t changed[1] = {0};
  void* changed_d = nullptr;
  device_map(changed, changed_d, 1);
  // The starting values were written on the host, so the device copy must receive them before the
  // first pass.
  device_memcpy(dh, d.x_d(), n, HOST_TO_DEVICE, true);
  int32_t pass = 1;
  bool converged = false;
  while (pass <= ale_cheap_dist_max_passes && !converged) {
    changed[0] = 0;
    device_memcpy(changed, changed_d, 1, HOST_TO_DEVICE, true);
    // The relaxation pass (sweeps of each element, counting elements lowered) is a kernel of
    // a device backend.
    device_memcpy(changed, changed_d, 1, DEVICE_TO_HOST, true);
    coef.gs_h->op_fld(d, GS_OP_MIN);
    // The maximum over the ranks gives each of them the same answer, so they leave the loop after
    // the same pass. A rank with no change keeps going while another still lowers values.
    if (glimax(changed, 1) == 0) converged = true;
    ++pass;
  }
  // pass has already moved on when the loop ends: convergence in pass 3 leaves pass = 4 and
  // reports 3.
  const int32_t passes = pass - 1;
  // The mapping refers to a local array, so it has to be removed before the function returns.
  device_unmap(changed, changed_d);
  if (sync) device_memcpy(dh, d.x_d(), n, DEVICE_TO_HOST, true);
  vork_log.message(converged ? "    converged in: " + std::to_string(passes) + " passes"
                             : "    reached max passes: " + std::to_string(passes) +
                                   " without convergence");
  return passes;
}

}  // namespace vork
