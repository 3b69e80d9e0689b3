#pragma once
// What the kernels of the two stratified wall laws (Monin-Obukhov similarity, bulk
// Richardson) share: their arguments, the sampled state of a wall point up to the effective
// thermal roughness, and the stress and results they store.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "wall_models/bcknd/cpu/wall_model_cpu.hpp"

namespace vork {

/// The temperature condition at the wall: the wall temperature or the wall heat flux given.
enum class temp_bc_t { dirichlet, neumann };

/// Per-point arrays of one stratified wall (n entries each, indices from 0).
struct stratified_wall_t {
  wall_sample_t s;               // velocity, sampling points, normals
  const double* temp = nullptr;  // temperature field, lx^3 points per element
  const double* h = nullptr;     // sampling heights
  const double* mu = nullptr;    // dynamic viscosity at the wall points
  const double* rho = nullptr;   // density at the wall points
  // The wall point of point i is its sampling point minus these offsets.
  const int32_t* off_r = nullptr;
  const int32_t* off_s = nullptr;
  const int32_t* off_t = nullptr;
  double* tau_x = nullptr;
  double* tau_y = nullptr;
  double* tau_z = nullptr;
  // Results: bulk Richardson number, Obukhov length, friction velocity, tangential speed,
  // sampled temperature, temperature at the wall point, surface heat flux.
  double* Ri_b = nullptr;
  double* L_ob = nullptr;
  double* utau = nullptr;
  double* magu = nullptr;
  double* ti = nullptr;
  double* ts = nullptr;
  double* q = nullptr;
  int32_t n = 0;
};

/// The model constants of a stratified wall.
struct stratified_params_t {
  double kappa = 0.4;
  std::array<double, 3> g = {0.0, 0.0, 0.0};
  double Pr = 1.0;
  double z0 = 0.0;
  double z0h = 0.0;  // negative: the coefficient of the roughness-Reynolds-number form
  temp_bc_t bc = temp_bc_t::dirichlet;
  double bc_value = 0.0;
};

/// Bounds of the neutral regime: |Ri| <= this is neutral.
inline constexpr double STRATIFIED_RI_NEUTRAL = 1e-4;
/// Floor of the tangential speed.
inline constexpr double STRATIFIED_U_MIN = 1e-6;

/// The state of wall point i that both laws start from.
struct stratified_point_t {
  double ut, vt, wt;  // tangential velocity at the sampling point
  double U;           // its length, at least STRATIFIED_U_MIN
  double Ti;          // sampled temperature
  double h;           // sampling height
  double gn;          // |g . n|, gravity along the wall normal
  double z0h_eff;     // thermal roughness used by the heat laws
};

inline stratified_point_t stratified_sample(const stratified_wall_t& w,
                                            const stratified_params_t& p, int32_t i) {
  const auto [ut, vt, wt, speed] = w.s.tangential(i);
  stratified_point_t pt{};
  pt.ut = ut;
  pt.vt = vt;
  pt.wt = wt;
  pt.U = std::max(STRATIFIED_U_MIN, speed);
  pt.Ti = w.temp[w.s.sampled(i)];
  pt.h = w.h[i];
  const double ustar = p.kappa * pt.U / std::log(pt.h / p.z0);  // neutral estimate
  pt.z0h_eff = p.z0h >= 0.0 ? p.z0h
                            : p.z0 * std::exp(p.z0h * std::sqrt(ustar * p.z0 / (w.mu[i] / w.rho[i])));
  pt.gn = std::abs(p.g[0] * w.s.n_x[i] + p.g[1] * w.s.n_y[i] + p.g[2] * w.s.n_z[i]);
  return pt;
}

/// The given wall value (T_w or q, the other left at 0) and the bulk Richardson number
/// g_n h (T_i - T_w)/(T_i U^2), or -g_n h q c/(T_i kappa^2 U^3) for a given flux, where the
/// Monin-Obukhov law takes c = Pr and the bulk Richardson law c = 1.
inline double stratified_ri(const stratified_params_t& p, const stratified_point_t& pt,
                            double flux_factor, double& Tw, double& q) {
  const double U = pt.U;
  Tw = q = 0.0;
  if (p.bc == temp_bc_t::dirichlet) {
    Tw = p.bc_value;
    return pt.gn * pt.h * (pt.Ti - Tw) / (pt.Ti * U * U);
  }
  q = p.bc_value;
  return -pt.gn * pt.h * q * flux_factor / (pt.Ti * p.kappa * p.kappa * U * U * U);
}

/// Stress -u*^2 rho u_t / U and the results of wall point i; ts is the temperature field at
/// the wall point itself.
inline void stratified_store(const stratified_wall_t& w, int32_t i, const stratified_point_t& pt,
                             double Ri, double L, double ustar, double q) {
  const double a = -ustar * ustar * w.rho[i] / pt.U;
  w.tau_x[i] = a * pt.ut;
  w.tau_y[i] = a * pt.vt;
  w.tau_z[i] = a * pt.wt;
  w.Ri_b[i] = Ri;
  w.L_ob[i] = L;
  w.utau[i] = ustar;
  w.magu[i] = pt.U;
  w.ti[i] = pt.Ti;
  w.q[i] = q;
  w.ts[i] = w.temp[w.s.at(w.s.ind_r[i] - w.off_r[i], w.s.ind_s[i] - w.off_s[i],
                         w.s.ind_t[i] - w.off_t[i], w.s.ind_e[i])];
}

}  // namespace vork
