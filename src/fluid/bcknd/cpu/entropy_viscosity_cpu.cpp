/*
 * Provides the separate arithmetic steps of an artificial viscosity driven by an entropy residual.
 * The functions keep no state and do not call each other, so the caller decides their order and
 * passes nu from one to the next.
 */
#include "fluid/bcknd/cpu/entropy_viscosity_cpu.hpp"

#include <algorithm>
#include <cstddef>

namespace vork {

void entropy_viscosity_compute_residual_cpu(double* R, const double* S, const double* S1,
                                            const double* S2, const double* S3,
                                            const double* c, double dt, int32_t n) {
  // Older levels are subtracted: c = (1.5, 2, -0.5, 0) with S = 3, S1 = 2, S2 = 1 and dt = 1 gives
  // 4.5 - 4 + 0.5 = 1.
  for (int32_t i = 0; i < n; ++i)
    R[i] = (c[0] * S[i] - c[1] * S1[i] - c[2] * S2[i] - c[3] * S3[i]) / dt;
}

void entropy_viscosity_compute_viscosity_cpu(double* nu, const double* R, const double* h,
                                             double c_e, double norm, int32_t n) {
  // The sign of R passes into nu, and norm must not be zero.
  for (int32_t i = 0; i < n; ++i) nu[i] = R[i] * ((c_e * h[i]) * h[i]) / norm;
}

void entropy_viscosity_clamp_to_low_order_cpu(double* nu, const double* h, const double* a,
                                              double c_low, int32_t n) {
  // std::min returns its first argument unless the second compares less: NaN gives the bound.
  for (int32_t i = 0; i < n; ++i) nu[i] = std::min((c_low * h[i]) * a[i], nu[i]);
}

void entropy_viscosity_apply_element_max_cpu(double* nu, int32_t lx, int32_t nelv) {
  const std::size_t lxyz = static_cast<std::size_t>(lx) * lx * lx;
  for (int32_t e = 0; e < nelv; ++e) {
    double* v = nu + lxyz * static_cast<std::size_t>(e);
    double m = 0.0;
    // Starting from 0 drops negative values, and std::max keeps m when v[i] is NaN: -2, NaN and 3
    // give 3.
    for (std::size_t i = 0; i < lxyz; ++i) m = std::max(m, v[i]);
    for (std::size_t i = 0; i < lxyz; ++i) v[i] = m;
  }
}

void entropy_viscosity_smooth_divide_cpu(double* nu, const double* A, const double* M,
                                         int32_t n) {
  for (int32_t i = 0; i < n; ++i) nu[i] = A[i] / M[i];
}

}  // namespace vork
