#pragma once
// Device entries of the pointwise kernels of the compressible solver: the twins of the host
// kernels (fluid/bcknd/cpu/compressible_ops_cpu.hpp) and the three steps of the viscous
// terms. Arrays are device addresses, outputs first, n last. Without a device backend an entry
// returns at once when n < 1 and otherwise stops with "No device backend configured" before
// touching its arguments.
#include <cstdint>

namespace vork {

/// u = m_x / rho, v = m_y / rho, w = m_z / rho.
void compressible_ops_device_update_uvw(void* u_d, void* v_d, void* w_d, void* m_x_d,
                                        void* m_y_d, void* m_z_d, void* rho_d, int32_t n);
/// m = rho (u, v, w); ke = rho |u|^2 / 2; p = (gamma - 1)(E - ke).
void compressible_ops_device_update_mxyz_p_ruvw(void* m_x_d, void* m_y_d, void* m_z_d,
                                                void* p_d, void* ke_d, void* u_d, void* v_d,
                                                void* w_d, void* E_d, void* rho_d,
                                                double gamma, int32_t n);
/// p = max(p, 1e-12), stored back; E = ke + p / (gamma - 1).
void compressible_ops_device_update_e(void* E_d, void* p_d, void* ke_d, double gamma,
                                      int32_t n);
/// temperature = p / ((gamma - 1) rho).
void compressible_ops_device_update_temperature(void* temperature_d, void* p_d, void* rho_d,
                                                double gamma, int32_t n);
/// S = rho / (gamma - 1) (ln p - gamma ln rho).
void compressible_ops_device_compute_entropy(void* S_d, void* p_d, void* rho_d, double gamma,
                                             int32_t n);
/// c = |u| + sqrt(gamma p / rho).
void compressible_ops_device_compute_max_wave_speed(void* c_d, void* u_d, void* v_d, void* w_d,
                                                    double gamma, void* p_d, void* rho_d,
                                                    int32_t n);
/// With D = ux + vy + wz and the stress tau = mu (grad u + grad u^T - (2/3) D I):
/// q = mu D, h1 = mu, phi = tau : grad u (the dissipation).
void compressible_ops_device_ns_flux_prepare(void* q_d, void* phi_d, void* h1_d, void* ux_d,
                                             void* uy_d, void* uz_d, void* vx_d, void* vy_d,
                                             void* vz_d, void* wx_d, void* wy_d, void* wz_d,
                                             void* mu_d, int32_t n);
/// s = s - (2/3) g for the weak gradient g = (gx, gy, gz); f_m += s;
/// f_E += u sx + v sy + w sz - phi B.
void compressible_ops_device_ns_flux_finalize(void* f_m_x_d, void* f_m_y_d, void* f_m_z_d,
                                              void* f_E_d, void* sx_d, void* sy_d, void* sz_d,
                                              void* gx_d, void* gy_d, void* gz_d, void* u_d,
                                              void* v_d, void* w_d, void* B_d, void* phi_d,
                                              int32_t n);
/// q = p / ((gamma - 1) rho) (the temperature); h1 = kappa.
void compressible_ops_device_ns_flux_temperature(void* q_d, void* h1_d, void* p_d, void* rho_d,
                                                 void* kappa_d, double gamma, int32_t n);

}  // namespace vork
