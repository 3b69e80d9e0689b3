#pragma once
// The log law of a fully rough wall: u_tau = kappa*(U - B)/ln(h/z0).
#include <cstdint>

#include "wall_models/bcknd/cpu/wall_model_cpu.hpp"

namespace vork {

/// Stress -rho*u_tau^2*u_t/|u_t| at each of the n wall points; zero where h <= z0 (no log
/// layer below the roughness) and where the tangential speed is below machine epsilon.
void rough_log_law_compute_cpu(const wall_sample_t& s, const double* h, double* tau_x,
                               double* tau_y, double* tau_z, int32_t n, double kappa,
                               const double* rho, double B, double z0);

}  // namespace vork
