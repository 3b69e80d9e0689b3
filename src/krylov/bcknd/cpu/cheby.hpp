#pragma once
// Chebyshev acceleration of a preconditioned Richardson iteration: a fixed number of steps,
// no convergence test and no global reduction while it iterates. The eigenvalue interval
// comes from a power iteration run once, in the first solve of the object; later solves (also
// after another init) keep it. With `schwarz` set, the Schwarz smoother replaces the
// preconditioner in the estimate and the steps. The smoother of the polynomial multigrid.
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class schwarz_t;

class cheby_t : public ksp_t {
 public:
  static constexpr double boost = 1.1;
  static constexpr double lam_factor = 30.0;

  cheby_t() = default;
  ~cheby_t() override { free(); }

  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// max(m, 1) steps from the x given (m = niter, else max_iter), the first from r = f when
  /// zero_initial_guess is set (which it clears). The record holds iter = the steps done,
  /// both residuals 0 and converged false: the iteration measures no residual.
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  /// Releases the work arrays only: pc, schwarz, the bounds and the flags stay.
  void free() override;
  /// Estimates theta and delta (power iteration from a fixed start vector; the process-wide
  /// generator's stream is left as it was) and clears recompute_bounds. Collective.
  void power(const ax_t& Ax, const field_t& x, int32_t n, const coef_t& coef, bc_list_t& blst,
             gs_t& gs_h);

  aligned_vector<double> d;  // correction of a step
  aligned_vector<double> w;  // operator products, smoothed residuals
  aligned_vector<double> r;  // residual f - A x
  double theta = 0.0;        // centre of the eigenvalue interval
  double delta = 0.0;        // half-width
  int32_t power_iterations = 150;
  bool recompute_bounds = true;
  bool zero_initial_guess = false;
  schwarz_t* schwarz = nullptr;  // not owned

};

/// The start vector of the Chebyshev power iterations: d(i) = 10 + u over the fixed seed 3901,
/// the ranks continuing one stream in rank order, so that the vector of n entries per rank is
/// the one a single rank would draw over all of them; the caller's stream is left as it was.
/// Collective over vork_comm.
void cheby_power_start(double* d, int32_t n);

/// The smoothing operator S of the Chebyshev family: out = the Schwarz correction of in
/// when `schwarz` is set (which masks in), else pc's solve.
void cheby_smooth(schwarz_t* schwarz, pc_t* pc, double* out, double* in, int32_t n);

}  // namespace vork
