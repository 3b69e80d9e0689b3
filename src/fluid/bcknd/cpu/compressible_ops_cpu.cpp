/*
 * Converts pointwise between conservative and primitive gas variables and derives the entropy and
 * the wave speed from them. Each loop reads and writes only index i, so points are independent and
 * n = 0 does nothing. A Runge-Kutta stage takes the velocity from the momentum first, may then
 * change it through boundary conditions, and lets update_mxyz_p_ruvw rebuild momentum, kinetic
 * energy and pressure from it.
 */
#include "fluid/bcknd/cpu/compressible_ops_cpu.hpp"

#include <algorithm>
#include <cmath>

namespace vork {

void compressible_ops_cpu_update_uvw(double* u, double* v, double* w, const double* m_x,
                                     const double* m_y, const double* m_z, const double* rho,
                                     int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    u[i] = m_x[i] / rho[i];
    v[i] = m_y[i] / rho[i];
    w[i] = m_z[i] / rho[i];
  }
}

void compressible_ops_cpu_update_mxyz_p_ruvw(double* m_x, double* m_y, double* m_z, double* p,
                                             double* K, const double* u, const double* v,
                                             const double* w, const double* E,
                                             const double* rho, double gamma, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    m_x[i] = rho[i] * u[i];
    m_y[i] = rho[i] * v[i];
    m_z[i] = rho[i] * w[i];
    // p below reads the K just written, so the order matters. With rho = 2, velocity (3, 0, 0), E
    // = 19 and gamma = 1.4, K = 9 and p = 10 * 0.4 = 4.
    K[i] = 0.5 * rho[i] * (u[i] * u[i] + v[i] * v[i] + w[i] * w[i]);
    p[i] = (E[i] - K[i]) * (gamma - 1.0);
  }
}

void compressible_ops_cpu_update_e(double* E, double* p, const double* K, double gamma,
                                   int32_t n) {
  const double inv = 1.0 / (gamma - 1.0);
  for (int32_t i = 0; i < n; ++i) {
    p[i] = std::max(p[i], 1e-12);  // std::max keeps its first argument when it is NaN
    // E takes the floored pressure, so E, K and p agree on return.
    E[i] = K[i] + p[i] * inv;
  }
}

void compressible_ops_cpu_compute_entropy(double* S, const double* p, const double* rho,
                                          double gamma, int32_t n) {
  const double inv = 1.0 / (gamma - 1.0);
  for (int32_t i = 0; i < n; ++i)
    S[i] = rho[i] * inv * (std::log(p[i]) - gamma * std::log(rho[i]));
}

void compressible_ops_cpu_compute_max_wave_speed(double* c, const double* u, const double* v,
                                                 const double* w, double gamma,
                                                 const double* p, const double* rho,
                                                 int32_t n) {
  // Flow speed plus sound speed: speed 3, gamma = 1.4, p = 1 and rho = 1.4 give 3 + 1 = 4.
  for (int32_t i = 0; i < n; ++i)
    c[i] = std::sqrt(u[i] * u[i] + v[i] * v[i] + w[i] * w[i]) +
           std::sqrt(gamma * p[i] / rho[i]);
}

}  // namespace vork
