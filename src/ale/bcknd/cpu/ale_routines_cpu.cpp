/*
 * Holds the loops that run over the mesh points on the CPU. The distance kernel alternates sweeps
 * inside the elements with an exchange between them until no rank changes anything. The other two
 * serve the time stepping: one adds a body's rigid motion, weighted by its base shape, to the mesh
 * velocity, and the other moves the coordinates with the present and earlier velocities. Both add
 * to what is already there, so calling either twice counts its contribution twice.
 */
#include "ale/bcknd/cpu/ale_routines_cpu.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bc/zero_dirichlet.hpp"
#include "comm/comm.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "field/field_series.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "time_schemes/ab_time_scheme.hpp"

namespace vork {

namespace {

// Both distance kernels. `repeat`: sweep each element until nothing changes (at most
// lx + ly + lz sweeps) and count elements with a change; otherwise one sweep, counting
// point updates. Sweeps run in place (k outer, i inner, neighbours in the same nesting), so
// later points of a sweep see the values lowered earlier in it; the order is part of the
// result. Lengths are plain Euclidean, sqrt(dx*dx + dy*dy + dz*dz) summed in that order:
// the distance is a geometric one, not scaled by the element size.
int32_t cheap_dist(double* d, coef_t& coef, const mesh_t& msh,
                   const std::vector<int32_t>& zone_ids, bool repeat) {
  const dofmap_t& dof = *coef.dof;
  const int32_t lx = dof.Xh->lx, ly = dof.Xh->ly, lz = dof.Xh->lz;
  const int32_t lxyz = lx * ly * lz;
  const int32_t nelv = msh.nelv;
  const int32_t n = dof.size();
  const int32_t max_sweeps = repeat ? lx + ly + lz : 1;
  // Points start as unreached. Adding an ordinary spacing to the largest double rounds back to it,
  // so an unreached neighbour never lowers a point.
  std::fill(d, d + n, ale_far_distance);

  // With no zones nothing is set to 0; the first pass changes nothing and the result is 1 pass
  // with all points far.
  if (!zone_ids.empty()) {
    zero_dirichlet_t surface;
    surface.init_from_components(coef);
    // Zones count from 1, the table from 0. ale_read_body has already refused numbers outside the
    // table.
    for (const int32_t z : zone_ids) surface.mark_zone(msh.labeled_zones[z - 1]);
    surface.finalize();
    // Count slot first, then the field indices.
    for (int32_t m = 1; m <= surface.msk[0]; ++m) d[surface.msk[m]] = 0.0;
    surface.free();
  }

  const double* x = dof.x.data();
  const double* y = dof.y.data();
  const double* z = dof.z.data();
  int32_t pass = 1;
  bool converged = false;
  while (pass <= ale_cheap_dist_max_passes && !converged) {
    int32_t count = 0;
    for (int32_t e = 0; e < nelv; ++e) {
      const int32_t base = e * lxyz;
      bool changed_any = false;
      bool changed = true;
      // Runs at least once and ends after a sweep without change, or at the limit: 24 sweeps for 8
      // points per direction.
      for (int32_t sweep = 1; changed && sweep <= max_sweeps; ++sweep) {
        changed = false;
        for (int32_t k = 0; k < lz; ++k) {
          for (int32_t j = 0; j < ly; ++j) {
            for (int32_t i = 0; i < lx; ++i) {
              const int32_t p = base + i + lx * (j + ly * k);
              // The clamped bounds keep the neighbours inside the element, up to 26 of them; other
              // elements are reached only through the exchange below.
              for (int32_t kk = std::max(0, k - 1); kk <= std::min(lz - 1, k + 1); ++kk) {
                for (int32_t jj = std::max(0, j - 1); jj <= std::min(ly - 1, j + 1); ++jj) {
                  for (int32_t ii = std::max(0, i - 1); ii <= std::min(lx - 1, i + 1); ++ii) {
                    const int32_t q = base + ii + lx * (jj + ly * kk);
                    if (q == p) continue;
                    const double dx = x[p] - x[q], dy = y[p] - y[q], dz = z[p] - z[q];
                    const double cand = std::sqrt(dx * dx + dy * dy + dz * dz) + d[q];
                    // Strictly smaller, so that equal paths do not count as a change and the
                    // passes can end. A neighbour at distance 1.0, offset by 0.3 and 0.4, offers
                    // 0.5 + 1.0 = 1.5.
                    if (cand < d[p]) {
                      d[p] = cand;
                      changed = true;
                      if (!repeat) ++count;
                    }
                  }
                }
              }
            }
          }
        }
        // Kept apart from `changed`, which the closing sweep sets back to false.
        if (changed) changed_any = true;
      }
      if (repeat && changed_any) ++count;
    }
    // Gives all copies of a shared point the smallest value found. Such lowering is not counted
    // itself, but it stems from a change counted in this pass on some rank, so another pass
    // follows to spread it.
    coef.gs_h->op_vector(d, n, GS_OP_MIN);
    // The maximum over all ranks makes them leave the loop together; a local test would leave some
    // waiting in the exchange.
    if (glimax(&count, 1) == 0) converged = true;
    ++pass;
  }
  // `pass` is already one ahead when the loop ends: converging in the first pass leaves 2, and 1
  // is returned.
  const int32_t passes = pass - 1;
  if (repeat) {
    std::string line = converged ? "    converged in: " + std::to_string(passes) + " passes"
                                 : "    reached max passes: " +
                                       std::to_string(ale_cheap_dist_max_passes) +
                                       " without convergence";
    if (line.size() > 79) line.resize(79);
    vork_log.message(line);
  }
  return passes;
}

}  // namespace

int32_t compute_cheap_dist_v2_cpu(double* d, coef_t& coef, const mesh_t& msh,
                                  const std::vector<int32_t>& zone_ids) {
  return cheap_dist(d, coef, msh, zone_ids, true);
}

int32_t compute_cheap_dist_cpu(double* d, coef_t& coef, const mesh_t& msh,
                               const std::vector<int32_t>& zone_ids) {
  return cheap_dist(d, coef, msh, zone_ids, false);
}

void update_ale_mesh_cpu(coef_t& coef, const field_t& wx, const field_t& wy, const field_t& wz,
                         const field_series_t& wx_lag, const field_series_t& wy_lag,
                         const field_series_t& wz_lag, const time_state_t& time, int32_t order,
                         std::string_view scheme) {
  double c[4] = {0.0, 0.0, 0.0, 0.0};
  if (trim_trailing(scheme) != "ab") vork_error("ALE: Unknown mesh time-integration scheme");
  // The present step and the two before it, so the weights can follow a changing step size.
  const double dts[3] = {time.dt, time.dtlag[0], time.dtlag[1]};
  ab_time_scheme_compute_coeffs(c, dts, order);
  double dtc[3];
  // For order 2 and a constant step of 0.01 the weights 3/2 and -1/2 give 0.015 and -0.005; a
  // steady velocity of 1 then moves a point by 0.01.
  for (int32_t k = 0; k < 3; ++k) dtc[k] = time.dt * c[k];

  // The const is cast away because the coordinates are changed in place, for everything that
  // shares this dofmap.
  dofmap_t& dof = const_cast<dofmap_t&>(*coef.dof);
  double* x = dof.x.data();
  double* y = dof.y.data();
  double* z = dof.z.data();
  const int32_t n = dof.size();
  const double* w[3] = {wx.x(), wy.x(), wz.x()};
  const double* lag[2][3] = {};
  // Level 2 takes the first lagged field, level 3 the second. Order 1 reads no lag; `order` must
  // not exceed 3, as there are only two lag levels here.
  for (int32_t k = 2; k <= order && k <= 3; ++k) {
    lag[k - 2][0] = wx_lag.lf(k - 2).x();
    lag[k - 2][1] = wy_lag.lf(k - 2).x();
    lag[k - 2][2] = wz_lag.lf(k - 2).x();
  }
  // Each level is added on its own: dt * (c1 w1 + c2 w2) folded into one sum rounds
  // differently.
  for (int32_t p = 0; p < n; ++p) {
    x[p] = x[p] + w[0][p] * dtc[0];
    y[p] = y[p] + w[1][p] * dtc[0];
    z[p] = z[p] + w[2][p] * dtc[0];
    for (int32_t k = 2; k <= order; ++k) {
      x[p] = x[p] + lag[k - 2][0][p] * dtc[k - 1];
      y[p] = y[p] + lag[k - 2][1][p] * dtc[k - 1];
      z[p] = z[p] + lag[k - 2][2][p] * dtc[k - 1];
    }
  }
}

// Called for one body at a time, the contributions add up in w, so the caller decides what w holds
// beforehand.
void add_kinematics_to_mesh_velocity_cpu(field_t& wx, field_t& wy, field_t& wz,
                                         const field_t& x_ref, const field_t& y_ref,
                                         const field_t& z_ref, const field_t& phi,
                                         const coef_t& coef, const body_kinematics_t& kin,
                                         const double* rot, const vec3_t& pivot_ref) {
  const dofmap_t& dof = *coef.dof;
  const double* x = dof.x.data();
  const double* y = dof.y.data();
  const double* z = dof.z.data();
  const double* xr = x_ref.x();
  const double* yr = y_ref.x();
  const double* zr = z_ref.x();
  const double* ph = phi.x();
  double* ux = wx.x();
  double* uy = wy.x();
  double* uz = wz.x();
  const int32_t n = dof.size();
  const vec3_t& v = kin.vel_trans;
  const vec3_t& om = kin.vel_ang;
  const vec3_t& c = kin.center;
  for (int32_t p = 0; p < n; ++p) {
    double r[3];
    if (std::fabs(ph[p] - 1.0) < 1e-6) {
      // On the body: the current point about the current pivot.
      r[0] = x[p] - c[0];
      r[1] = y[p] - c[1];
      r[2] = z[p] - c[2];
    } else {
      // Elsewhere: the reference lever arm, turned with the body.
      const double dx = xr[p] - pivot_ref[0];
      const double dy = yr[p] - pivot_ref[1];
      const double dz = zr[p] - pivot_ref[2];
      // The first three entries of `rot` are its first column. A quarter turn about z has 0, 1, 0
      // there and takes an arm of (2, 0, 0) to (0, 2, 0).
      for (int32_t j = 0; j < 3; ++j) r[j] = rot[j] * dx + rot[j + 3] * dy + rot[j + 6] * dz;
    }
    // Translation plus the cross product of angular velocity and arm: omega (0, 0, 2) with r (1,
    // 0, 0) adds 2 to the y component.
    const double u0 = v[0] + (om[1] * r[2] - om[2] * r[1]);
    const double u1 = v[1] + (om[2] * r[0] - om[0] * r[2]);
    const double u2 = v[2] + (om[0] * r[1] - om[1] * r[0]);
    // phi scales the whole rigid velocity: 1 follows the body, 0.5 takes half of it and 0 leaves
    // the point's velocity unchanged.
    ux[p] = ux[p] + ph[p] * u0;
    uy[p] = uy[p] + ph[p] * u1;
    uz[p] = uz[p] + ph[p] * u2;
  }
}

}  // namespace vork
