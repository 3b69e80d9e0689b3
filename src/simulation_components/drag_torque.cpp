/*
 * Integrates pressure and viscous forces over boundary points along two separate paths. In the
 * first, setup_normals stores area-weighted normals that calc_force_array later combines with
 * pressure and strain rate point by point. In the second, drag_torque_zone calls drag_torque_facet
 * for each local facet, which adds up drag_torque_pt over its points, and the totals are then
 * reduced over the ranks. Both paths fold the area weight into the normal, so a plain sum of point
 * values is the surface integral.
 */
#include "simulation_components/drag_torque.hpp"

#include <mpi.h>

#include "comm/comm.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "mesh/facet_zone.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

void setup_normals(const coef_t& coef, const int32_t* mask, const int32_t* facets, double* n_x,
                   double* n_y, double* n_z, int32_t m) {
  const space_t& Xh = *coef.Xh;
  for (int32_t q = 1; q <= m; ++q) {
    const int32_t f = facets[q];
    if (f < 0 || f > 5)
      vork_error("setup_normals: invalid facet id. Finalize the bc with only_facets = .true.");
    const auto [i, j, k, e] = nonlinear_index(mask[q], Xh.lx, Xh.ly, Xh.lz);
    const std::array<double, 3> nrm = coef.get_normal(i, j, k, e, f);
    const double a = coef.get_area(i, j, k, e, f);
    // The area goes in here because calc_force_array takes no area argument; weighting its results
    // again would count the area twice.
    n_x[q - 1] = nrm[0] * a;
    n_y[q - 1] = nrm[1] * a;
    n_z[q - 1] = nrm[2] * a;
  }
}

void calc_force_array(double* force1, double* force2, double* force3, double* force4,
                      double* force5, double* force6, const double* s11, const double* s22,
                      const double* s33, const double* s12, const double* s13,
                      const double* s23, const double* p, const double* n_x, const double* n_y,
                      const double* n_z, const double* mu, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    force1[i] = p[i] * n_x[i];
    force2[i] = p[i] * n_y[i];
    force3[i] = p[i] * n_z[i];
  }
  for (int32_t i = 0; i < n; ++i) {
    // The strain rate is symmetric, so s12, s13 and s23 each serve two rows. With mu = 0.5, s12 =
    // 3, the other strains 0 and weighted normal (0, 2, 0), w is -1 and the viscous force is (-6,
    // 0, 0).
    const double w = -2.0 * mu[i];
    force4[i] = w * (s11[i] * n_x[i] + s12[i] * n_y[i] + s13[i] * n_z[i]);
    force5[i] = w * (s12[i] * n_x[i] + s22[i] * n_y[i] + s23[i] * n_z[i]);
    force6[i] = w * (s13[i] * n_x[i] + s23[i] * n_y[i] + s33[i] * n_z[i]);
  }
}

void device_calc_force_array(void*, void*, void*, void*, void*, void*, void*, void*, void*,
                             void*, void*, void*, void*, void*, void*, void*, void*, int32_t) {
  vork_error("error in drag_torque, no device bcklnd configured");
}

void drag_torque_pt(drag_torque_block_t& result, double x, double y, double z,
                    const std::array<double, 3>& center, double s11, double s22, double s33,
                    double s12, double s13, double s23, double p, double n_x, double n_y,
                    double n_z, double v) {
  const double fp[3] = {p * n_x, p * n_y, p * n_z};
  const double fv[3] = {-2.0 * v * (s11 * n_x + s12 * n_y + s13 * n_z),
                        -2.0 * v * (s12 * n_x + s22 * n_y + s23 * n_z),
                        -2.0 * v * (s13 * n_x + s23 * n_y + s33 * n_z)};
  // The arm runs from the centre to the point, and the torque is r x f in that order; swapping the
  // operands flips its sign. With r = (1, 0, 0) and force (0, 2, 0), cross gives (0, 0, 2).
  const double r[3] = {x - center[0], y - center[1], z - center[2]};
  for (int d = 0; d < 3; ++d) {
    result[d] = fp[d];
    result[3 + d] = fv[d];
  }
  auto cross = [&](const double* f, double* out) {
    out[0] = r[1] * f[2] - r[2] * f[1];
    out[1] = r[2] * f[0] - r[0] * f[2];
    out[2] = r[0] * f[1] - r[1] * f[0];
  };
  cross(fp, result.data() + 6);
  cross(fv, result.data() + 9);
}

drag_torque_block_t drag_torque_facet(const double* xm, const double* ym, const double* zm,
                                      const std::array<double, 3>& center, const double* s11,
                                      const double* s22, const double* s33, const double* s12,
                                      const double* s13, const double* s23, const double* pm,
                                      double visc, int32_t f, int32_t e, const coef_t& coef,
                                      const space_t& Xh) {
  const int32_t nx = Xh.lx, ny = Xh.ly, nz = Xh.lz;
  // Per facet: first, last and step of the inner index j1, then of the outer index j2; the
  // point at (j1, j2) lies at element offset j1 + nx * j2 (all from 0).
  const int32_t walk[6][6] = {
      {0, nx * (ny - 1), nx, 0, ny * (nz - 1), ny},
      {nx - 1, nx * ny - 1, nx, 0, ny * (nz - 1), ny},
      {0, nx - 1, 1, 0, ny * (nz - 1), ny},
      {nx * (ny - 1), nx * ny - 1, 1, 0, ny * (nz - 1), ny},
      {0, nx - 1, 1, 0, ny - 1, 1},
      {nx * ny * (nz - 1), nx * ny * (nz - 1) + nx - 1, 1, 0, ny - 1, 1},
  };
  // With nx = ny = nz = 4, facet 1 has j1 = 3, 7, 11, 15 and j2 = 0, 4, 8, 12, so the offsets run
  // 3, 7, 11, 15, 19 and so on up to 63: the points with the highest first index.
  const int32_t* w = walk[f];
  const int64_t base = static_cast<int64_t>(nx) * ny * nz * e;
  // Each element owns six slots of nx * ny values. With nx = ny = 4, facet 2 of element 1 starts
  // at 16 * (2 + 6) = 128. The casts keep the products in 64 bits for large e.
  const int64_t facet_base = static_cast<int64_t>(nx) * ny * (f + 6 * static_cast<int64_t>(e));
  drag_torque_block_t sum{}, pt{};
  int64_t i = 0;
  for (int32_t j2 = w[3]; j2 <= w[4]; j2 += w[5]) {
    for (int32_t j1 = w[0]; j1 <= w[1]; j1 += w[2]) {
      // The facet arrays are read consecutively while the volume offset jumps, so the loop nesting
      // must match their storage order, or normals pair with the wrong points.
      const int64_t fp = facet_base + i;
      ++i;
      const double a = coef.area[fp];
      const int64_t o = base + j1 + static_cast<int64_t>(nx) * j2;
      drag_torque_pt(pt, xm[o], ym[o], zm[o], center, s11[o], s22[o], s33[o], s12[o], s13[o],
                     s23[o], pm[o], coef.nx[fp] * a, coef.ny[fp] * a, coef.nz[fp] * a, visc);
      // drag_torque_pt overwrites pt, so the accumulation happens here.
      for (int r = 0; r < 12; ++r) sum[r] += pt[r];
    }
  }
  return sum;
}

void drag_torque_zone(drag_torque_block_t& result, const facet_zone_t& zone,
                      const std::array<double, 3>& center, const double* s11,
                      const double* s22, const double* s33, const double* s12,
                      const double* s13, const double* s23, const field_t& p,
                      const coef_t& coef, double visc) {
  // Starts at zero, so a rank without zone facets still contributes valid zeros to the reductions.
  drag_torque_block_t sum{};
  const dofmap_t& dof = *coef.dof;
  for (int32_t m = 0; m < zone.size; ++m) {
    const int32_t f = zone.facet_el[m].x[0], e = zone.facet_el[m].x[1];
    const drag_torque_block_t b =
        drag_torque_facet(dof.x.data(), dof.y.data(), dof.z.data(), center, s11, s22, s33, s12,
                          s13, s23, p.x(), visc, f, e, coef, *coef.Xh);
    for (int r = 0; r < 12; ++r) sum[r] += b[r];
  }
  // Twelve reductions of one value each, in the flat order, as every rank issues them.
  for (int r = 0; r < 12; ++r) MPI_Allreduce(MPI_IN_PLACE, &sum[r], 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  result = sum;
}

}  // namespace vork
