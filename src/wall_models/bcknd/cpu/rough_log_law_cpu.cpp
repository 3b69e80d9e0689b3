/*
 * Applies the logarithmic law directly at each wall point and sets the stress against the
 * tangential velocity, scaled by density.
 */
#include "wall_models/bcknd/cpu/rough_log_law_cpu.hpp"

#include <cmath>

namespace vork {

void rough_log_law_compute_cpu(const wall_sample_t& s, const double* h, double* tau_x,
                               double* tau_y, double* tau_z, int32_t n, double kappa,
                               const double* rho, double B, double z0) {
  for (int32_t i = 0; i < n; ++i) {
    const auto [tx, ty, tz, U] = s.tangential(i);
    // A still wall point has no direction to put a stress against.
    if (U < WALL_MODEL_EPS) {
      tau_x[i] = tau_y[i] = tau_z[i] = 0.0;
      continue;
    }
    // The test keeps the logarithm positive; at h = z0 it would be a zero divisor. With U = 10, B
    // = 0, kappa = 0.4 and h/z0 = 100, utau = 4 / 4.605 = 0.869.
    const double utau = h[i] > z0 ? (U - B) * kappa / std::log(h[i] / z0) : 0.0;
    const double a = -utau * utau * rho[i] / U;
    tau_x[i] = a * tx;
    tau_y[i] = a * ty;
    tau_z[i] = a * tz;
  }
}

}  // namespace vork
