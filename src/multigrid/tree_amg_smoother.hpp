#pragma once
// Smoothers of one tree AMG level. Neither holds a matrix: each applies the level operator
// through the hierarchy's product, passed in on every call. Every rank calls them together
// (global inner products, the level-0 gather-scatter).
#include <cstdint>
#include <optional>
#include <vector>

namespace vork {

class tamg_hierarchy_t;

/// Unpreconditioned Chebyshev smoother: the largest eigenvalue is estimated by a power
/// iteration at the first application, then the three-term recurrence runs on
/// [lam/30, 1.1 lam].
class amg_cheby_t {
 public:
  amg_cheby_t() = default;
  amg_cheby_t(const amg_cheby_t&) = delete;
  amg_cheby_t& operator=(const amg_cheby_t&) = delete;
  amg_cheby_t(amg_cheby_t&&) = default;
  amg_cheby_t& operator=(amg_cheby_t&&) = default;
  virtual ~amg_cheby_t() { free(); }

  /// The work arrays for n entries, level and degree; the interval is estimated at the next
  /// application. Logs the smoother's two set-up lines.
  virtual void init(int32_t n, int32_t lvl, int32_t max_iter);
  /// max_iter Chebyshev steps on A x = f (x in place). zero_init true: x is zero on entry
  /// and the first residual product is skipped (x is not cleared).
  virtual void solve(double* x, const double* f, int32_t n, tamg_hierarchy_t& amg,
                     std::optional<bool> zero_init = std::nullopt);
  /// The eigenvalue interval, logged. Stops when the estimate is not finite and positive
  /// (an operator that maps the start vector to zero).
  virtual void power(tamg_hierarchy_t& amg, int32_t n);
  /// Device twins: stop in the device layer in this build.
  virtual void device_solve(double* x, const double* f, void* x_d, void* f_d, int32_t n,
                            tamg_hierarchy_t& amg, std::optional<bool> zero_init = std::nullopt);
  virtual void device_power(tamg_hierarchy_t& amg, int32_t n);
  /// Releases the arrays; scalar fields stay.
  virtual void free();

  std::vector<double> d, w, r;
  void* d_d = nullptr;
  void* w_d = nullptr;
  void* r_d = nullptr;
  double tha = 0.0;
  double dlt = 0.0;
  int32_t lvl = 0;
  int32_t n = 0;
  int32_t power_its = 250;
  int32_t max_iter = 10;
  bool recompute_eigs = true;
};

/// Damped Jacobi smoother on the sampled diagonal of the level operator.
class amg_jacobi_t {
 public:
  amg_jacobi_t() = default;
  amg_jacobi_t(const amg_jacobi_t&) = delete;
  amg_jacobi_t& operator=(const amg_jacobi_t&) = delete;
  virtual ~amg_jacobi_t() { free(); }

  /// Work arrays for n entries, level, sweep count, omega 0.7; the diagonal is sampled at
  /// the next application (also after a free).
  virtual void init(int32_t n, int32_t lvl, int32_t max_iter);
  /// niter (default max_iter) damped sweeps on A x = f.
  virtual void solve(double* x, const double* f, int32_t n, tamg_hierarchy_t& amg,
                     std::optional<int32_t> niter = std::nullopt);
  /// d = 1 / diagonal, sampled entry by entry. Collective: every rank takes as many samples
  /// as the rank with most entries, the extra ones on a zero vector.
  virtual void diag(tamg_hierarchy_t& amg, int32_t n);
  virtual void free();

  std::vector<double> d, w, r;
  double omega = 0.0;
  int32_t lvl = 0;
  int32_t n = 0;
  int32_t max_iter = 10;
  bool recompute_diag = true;
};

/// The two set-up lines of a level's Chebyshev smoother.
void amg_smoo_monitor(int32_t lvl, const amg_cheby_t& smoother);
/// The estimated largest eigenvalue of a level.
void amg_cheby_monitor(int32_t lvl, double lam);

}  // namespace vork
