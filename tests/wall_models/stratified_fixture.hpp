#pragma once
// Fixtures of the stratified wall laws: one wall point fed straight to a kernel, and a box
// with a temperature field and a fresh constant registry for the models themselves.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "registries/registry.hpp"
#include "wall_models/bcknd/cpu/stratified_wall_cpu.hpp"
#include "wall_box.hpp"

namespace vork::test {

/// One wall point on a y- wall (outward normal (0, -1, 0)) of one element of 2^3 points: the
/// wall point is (0, 0, 0), its sampling point (0, 1, 0), the sampling height `h`.
struct strat_point {
  double u[8] = {}, v[8] = {}, w[8] = {}, T[8] = {};
  int32_t zero[1] = {0}, one[1] = {1};
  double nx[1] = {0.0}, ny[1] = {-1.0}, nz[1] = {0.0};
  double h[1], mu[1] = {1e-5}, rho[1] = {1.2};
  double tau[3] = {}, Ri[1] = {}, L[1] = {}, ustar[1] = {}, magu[1] = {}, ti[1] = {}, ts[1] = {},
         q[1] = {};

  /// Tangential speed `speed` along x, temperature `Ti` at the sampling point and `Twall` at
  /// the wall point.
  strat_point(double speed, double Ti, double height, double Twall = 0.0) : h{height} {
    u[2] = speed;  // (0, 1, 0)
    T[2] = Ti;
    T[0] = Twall;
  }
  stratified_wall_t wall() {
    stratified_wall_t s;
    s.s = {u, v, w, zero, one, zero, zero, nx, ny, nz, 2};
    s.temp = T;
    s.h = h;
    s.mu = mu;
    s.rho = rho;
    s.off_r = zero;
    s.off_s = one;
    s.off_t = zero;
    s.tau_x = &tau[0];
    s.tau_y = &tau[1];
    s.tau_z = &tau[2];
    s.Ri_b = Ri;
    s.L_ob = L;
    s.utau = ustar;
    s.magu = magu;
    s.ti = ti;
    s.ts = ts;
    s.q = q;
    s.n = 1;
    return s;
  }
};

/// Gravity of magnitude `g` along the fixture's wall normal.
inline std::array<double, 3> down(double g) { return {0.0, -g, 0.0}; }

/// A wall box with the temperature field "T" and a fresh constant registry (freed again at
/// the end). Collective.
struct strat_box : wall_box {
  field_t* T = nullptr;
  strat_box(int32_t nx, int32_t ny, int32_t nz, int32_t lx,
            const std::function<std::array<double, 3>(double, double, double)>& shape = {})
      : wall_box(nx, ny, nz, lx, shape) {
    vork_registry.add_field(box.ch.dof, "T");
    T = &vork_registry.get_field_by_name("T");
    vork_const_registry.free();
    vork_const_registry.init();
    set(*mu, [](double, double, double) { return 1.8e-5; });
    set(*rho, [](double, double, double) { return 1.2; });
  }
  ~strat_box() {
    vork_const_registry.free();
    vork_const_registry.init();
  }
};

/// The entry of a stratified wall-model condition of `model` with h_index 1.
inline json_file strat_entry(const std::string& model) {
  json_file j = json_file::parse(R"({"h_index": 1, "z0": 0.01, "type_of_temp_bc": "dirichlet",
      "scalar_field": "T", "bottom_bc_flux_or_temp": 290.0, "g": [0.0, 0.0, -9.81]})");
  j["model"] = model;
  return j;
}

// ---- Reference Monin-Obukhov laws, written from the closed forms ---------------------------

inline double ref_psi_m(double z, double L) {
  const double zeta = z / L;
  if (L < 0.0) {
    const double x = std::pow(1.0 - 16.0 * zeta, 0.25);
    return 2.0 * std::log(0.5 * (1.0 + x)) + std::log(0.5 * (1.0 + x * x)) - 2.0 * std::atan(x) +
           M_PI / 2.0;
  }
  const double b = 2.0 / 3.0, c = 5.0, d = 0.35;
  return -zeta - b * (zeta - c / d) * std::exp(-d * zeta) - b * c / d;
}

inline double ref_psi_h(double z, double L) {
  const double zeta = z / L;
  if (L < 0.0) return 2.0 * std::log(0.5 * (1.0 + std::sqrt(1.0 - 16.0 * zeta)));
  const double b = 2.0 / 3.0, c = 5.0, d = 0.35;
  return 1.0 - std::pow(1.0 + b * zeta, 1.5) - b * (zeta - c / d) * std::exp(-d * zeta) - b * c / d;
}

/// Stability-corrected log laws; L = 0 is neutral.
inline double ref_sm(double z, double L, double zr) {
  return L == 0.0 ? std::log(z / zr) : std::log(z / zr) - ref_psi_m(z, L) + ref_psi_m(zr, L);
}
inline double ref_sh(double z, double L, double zr) {
  return L == 0.0 ? std::log(z / zr) : std::log(z / zr) - ref_psi_h(z, L) + ref_psi_h(zr, L);
}

/// The bulk Richardson number of Obukhov length L: (h Pr/L) S_h/S_m^2 for a given wall
/// temperature, (h Pr/L)/S_m^3 for a given flux.
inline double ref_ri(bool dirichlet, double h, double L, double z0, double z0h, double Pr) {
  const double sm = ref_sm(h, L, z0);
  return dirichlet ? (h * Pr / L) * ref_sh(h, L, z0h) / (sm * sm) : (h * Pr / L) / (sm * sm * sm);
}

}  // namespace vork::test
