/*
 * Turns sampled velocity, height and viscosity into wall stress point by point without iterating,
 * using a weight Q in the Reynolds number re_h to blend two estimates of U/u_tau.
 */
#include "wall_models/bcknd/cpu/cai_sagaut_model_ii_cpu.hpp"

#include <cmath>

#include "math/math.hpp"

namespace vork {

void cai_sagaut_model_ii_compute_cpu(const wall_sample_t& s, const double* nu, const double* rho,
                                     const double* h, double* tau_x, double* tau_y,
                                     double* tau_z, int32_t n, double kappa, double B, double p,
                                     double sc) {
  const double E = std::exp(kappa * B);
  for (int32_t i = 0; i < n; ++i) {
    const auto [tx, ty, tz, U] = s.tangential(i);
    if (U < WALL_MODEL_EPS) {
      tau_x[i] = tau_y[i] = tau_z[i] = 0.0;
      continue;
    }
    const double re_h = h[i] * U / nu[i];
    const double Q = std::exp(-std::pow(re_h / sc, p));
    const double W = lambert_w0(kappa * E * re_h, 1);
    // Since re_h = u+ y+, the sublayer law u+ = y+ gives sqrt(re_h). For positive p that term
    // remains as re_h goes to zero and Q to 1; at large re_h, Q vanishes and W / kappa is left.
    const double up = W * (1.0 - Q) / kappa + std::sqrt(re_h) * Q;
    const double utau = U / (WALL_MODEL_EPS + up);
    const double a = -utau * utau * rho[i] / (WALL_MODEL_EPS + U);
    tau_x[i] = a * tx;
    tau_y[i] = a * ty;
    tau_z[i] = a * tz;
  }
}

}  // namespace vork
