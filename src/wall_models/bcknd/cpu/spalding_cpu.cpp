/*
 * Finds the friction velocity at each wall point by iteration and turns it into a stress along the
 * tangential velocity. The stress arrays are input as well as output: their former contents supply
 * the starting guess, so a caller should keep them between steps. Each solve reports its step
 * count, and the sum is returned.
 */
#include "wall_models/bcknd/cpu/spalding_cpu.hpp"

#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/log.hpp"

namespace vork {

double solve_cpu(double u, double y, double guess, double nu, double kappa, double B,
                 int32_t* iterations) {
  const double tol = double(0.001f);
  const double eb = std::exp(-kappa * B);
  double utau = guess, utau_old = guess, err = 0.0, f = 0.0;
  int32_t k = 0;
  bool converged = false;
  while (k < 100) {
    ++k;
    // The guess must be nonzero, since utau is a divisor from the first step on.
    const double up = u / utau;
    const double yp = utau * y / nu;
    utau_old = utau;
    const double ku = kappa * up;
    // The exponential less its first three Taylor terms serves twice: f subtracts the cubic term
    // from it, and the derivative of that difference with respect to ku is this same value. The
    // factor -ku / utau in df is the derivative of ku.
    const double rest = std::exp(ku) - 1.0 - ku - 0.5 * ku * ku;
    f = up + eb * (rest - ku * ku * ku / 6.0) - yp;
    const double df = -y / nu - u / (utau * utau) - (ku / utau) * eb * rest;
    utau -= f / df;
    err = std::abs((utau_old - utau) / utau_old);
    if (err < tol) {
      converged = true;
      break;
    }
  }
  // Without convergence the last iterate is still returned, and the caller computes a stress from
  // it.
  if (!converged) {
    vork_log.message("Newton not converged" + fmt_exp(err, 15, 7) + fmt_exp(f, 15, 7) +
                         fmt_exp(utau, 15, 7) + fmt_exp(utau_old, 15, 7) +
                         fmt_exp(guess, 15, 7),
                     10);
  }
  if (iterations) *iterations = k;
  return utau;
}

int64_t spalding_compute_cpu(const wall_sample_t& s, const double* nu, const double* rho,
                             const double* h, double* tau_x, double* tau_y, double* tau_z,
                             int32_t n, double kappa, double B, int32_t tstep) {
  int64_t steps = 0;
  for (int32_t i = 0; i < n; ++i) {
    const auto [tx, ty, tz, U] = s.tangential(i);
    if (U < WALL_MODEL_EPS) {
      tau_x[i] = tau_y[i] = tau_z[i] = 0.0;
      continue;
    }
    // This must be read before the writes below replace the former stress.
    const double prev = std::sqrt(tau_x[i] * tau_x[i] + tau_y[i] * tau_y[i] + tau_z[i] * tau_z[i]);
    // A zero previous stress (the first evaluation after set-up, or a still wall) has no
    // square root to start from: the viscous-sublayer value is the guess then.
    const double guess = (tstep == 1 || prev == 0.0) ? std::sqrt(U * nu[i] / h[i]) : std::sqrt(prev);
    // In the sublayer guess, u+ = y+ means U / utau = utau h / nu: U = 1, nu = 1e-4 and h = 0.01
    // give utau = 0.1, with both sides equal to 10.
    int32_t k = 0;
    const double utau = solve_cpu(U, h[i], guess, nu[i], kappa, B, &k);
    steps += k;
    const double a = -utau * utau * rho[i] / U;
    tau_x[i] = a * tx;
    tau_y[i] = a * ty;
    tau_z[i] = a * tz;
  }
  return steps;
}

}  // namespace vork
