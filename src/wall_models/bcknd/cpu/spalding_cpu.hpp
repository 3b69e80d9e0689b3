#pragma once
// Spalding's law of the wall solved for the friction velocity by Newton's method.
#include <cstdint>

#include "wall_models/bcknd/cpu/wall_model_cpu.hpp"

namespace vork {

/// Friction velocity u_tau with u+ = u/u_tau, y+ = u_tau*y/nu on Spalding's law, from `guess`;
/// stops when the relative change is below 0.001 (single precision) or after 100 steps, then
/// logs "Newton not converged" at level 10. The number of steps taken goes to `iterations`.
double solve_cpu(double u, double y, double guess, double nu, double kappa, double B,
                 int32_t* iterations = nullptr);

/// Stress -rho*u_tau^2*u_t/|u_t| at each of the n wall points. The Newton guess is the
/// viscous-sublayer value sqrt(U*nu/h) at tstep 1 and wherever the previous stress is zero,
/// otherwise sqrt(|previous tau|); a tangential speed below machine epsilon gives zero stress.
/// Returns the total number of Newton steps.
int64_t spalding_compute_cpu(const wall_sample_t& s, const double* nu, const double* rho,
                             const double* h, double* tau_x, double* tau_y, double* tau_z,
                             int32_t n, double kappa, double B, int32_t tstep);

}  // namespace vork
