#pragma once
// Cai and Sagaut's explicit wall law (model II): a blend of the viscous-sublayer and the
// logarithmic law in the sampling-height Reynolds number, the latter through Lambert W.
#include <cstdint>

#include "wall_models/bcknd/cpu/wall_model_cpu.hpp"

namespace vork {

/// Stress -rho*u_tau^2*u_t/(eps + |u_t|) at each of the n wall points; zero where the
/// tangential speed is below machine epsilon. No state between calls.
void cai_sagaut_model_ii_compute_cpu(const wall_sample_t& s, const double* nu, const double* rho,
                                     const double* h, double* tau_x, double* tau_y,
                                     double* tau_z, int32_t n, double kappa, double B, double p,
                                     double sc);

}  // namespace vork
