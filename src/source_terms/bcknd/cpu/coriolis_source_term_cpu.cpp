/*
 * Turns the velocity relative to u_geo into a force at right angles to it, in one loop that
 * updates the three force arrays in place.
 */
#include "source_terms/bcknd/cpu/coriolis_source_term_cpu.hpp"

namespace vork {

void coriolis_source_term_compute_cpu(const field_t& u, const field_t& v, const field_t& w,
                                      field_list_t& fields, const std::array<double, 3>& omega,
                                      const std::array<double, 3>& u_geo) {
  const int32_t n = fields.item_size(0);
  double* __restrict fx = fields.x(0);
  double* __restrict fy = fields.x(1);
  double* __restrict fz = fields.x(2);
  const double* __restrict ux = u.x();
  const double* __restrict uy = v.x();
  const double* __restrict uz = w.x();
  const double ox = omega[0], oy = omega[1], oz = omega[2];
  const double gx = u_geo[0], gy = u_geo[1], gz = u_geo[2];
  for (int32_t i = 0; i < n; ++i) {
    const double du = ux[i] - gx;
    const double dv = uy[i] - gy;
    const double dw = uz[i] - gz;
    // With omega = (0, 0, 1) and a relative velocity of (1, 0, 0), only fy changes, by -2; where
    // the flow equals u_geo, nothing is added.
    fx[i] = fx[i] - 2.0 * (oy * dw - oz * dv);
    fy[i] = fy[i] - 2.0 * (oz * du - ox * dw);
    fz[i] = fz[i] - 2.0 * (ox * dv - oy * du);
  }
}

}  // namespace vork
