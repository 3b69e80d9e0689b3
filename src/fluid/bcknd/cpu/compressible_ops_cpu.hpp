#pragma once
// Pointwise kernels of the compressible solver: conservative <-> primitive variables, the
// entropy and the largest signal speed. Plain arrays of n values, outputs first; one loop
// each. Divisions, logarithms and roots follow IEEE arithmetic: nothing is guarded except
// the pressure floor of update_e.
#include <cstdint>

namespace vork {

/// u = m_x / rho, v = m_y / rho, w = m_z / rho.
void compressible_ops_cpu_update_uvw(double* u, double* v, double* w, const double* m_x,
                                     const double* m_y, const double* m_z, const double* rho,
                                     int32_t n);
/// m = rho (u, v, w); K = 0.5 rho |u|^2; p = (E - K)(gamma - 1).
void compressible_ops_cpu_update_mxyz_p_ruvw(double* m_x, double* m_y, double* m_z, double* p,
                                             double* K, const double* u, const double* v,
                                             const double* w, const double* E,
                                             const double* rho, double gamma, int32_t n);
/// p = max(p, 1e-12) (a NaN stays NaN), stored back; E = K + p / (gamma - 1).
void compressible_ops_cpu_update_e(double* E, double* p, const double* K, double gamma,
                                   int32_t n);
/// S = rho / (gamma - 1) (ln p - gamma ln rho).
void compressible_ops_cpu_compute_entropy(double* S, const double* p, const double* rho,
                                          double gamma, int32_t n);
/// c = |u| + sqrt(gamma p / rho).
void compressible_ops_cpu_compute_max_wave_speed(double* c, const double* u, const double* v,
                                                 const double* w, double gamma,
                                                 const double* p, const double* rho,
                                                 int32_t n);

}  // namespace vork
