/*
 * Smooths A x = f on one tree AMG level, by a Chebyshev recurrence or by damped Jacobi sweeps,
 * with A applied through the hierarchy passed to each call. For both, init sizes the work arrays
 * and raises a recompute flag. The first solve sees the flag and derives what it needs from the
 * operator, the eigenvalue interval in power or the inverse diagonal in diag. Later solves reuse
 * that result until the flag is raised again.
 */
#include "multigrid/tree_amg_smoother.hpp"

#include <mpi.h>

#include <cmath>
#include <string>

#include "bc/bc_list.hpp"
#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "device/device_math.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "krylov/bcknd/cpu/cheby.hpp"
#include "math/math.hpp"
#include "multigrid/tree_amg.hpp"
#include "multigrid/tree_amg_matrix.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// Global inner product of level vectors: weighted by the inverse multiplicity on level 0, so
// that a shared point counts once; plain elsewhere.
double dot(const tamg_hierarchy_t& amg, int32_t lvl, const double* a, const double* b,
           int32_t n) {
  return lvl == 0 ? glsc3(a, b, amg.coef->mult.data(), n) : glsc2(a, b, n);
}

}  // namespace

void amg_cheby_t::init(int32_t n_, int32_t lvl_, int32_t max_iter_) {
  free();
  d.assign(static_cast<size_t>(n_), 0.0);
  w.assign(static_cast<size_t>(n_), 0.0);
  r.assign(static_cast<size_t>(n_), 0.0);
  n = n_;
  lvl = lvl_;
  max_iter = max_iter_;
  recompute_eigs = true;
  // The monitor prints max_iter from this object, so it comes after the assignments.
  amg_smoo_monitor(lvl, *this);
}

void amg_cheby_t::free() {
  d = {};
  w = {};
  r = {};
}

void amg_cheby_t::power(tamg_hierarchy_t& amg, int32_t n_) {
  cheby_power_start(d.data(), n_);
  // Copies of a shared point must agree before the first product, and the boundary conditions then
  // act on the summed values.
  if (lvl == 0) {
    amg.gs_h->op_vector(d.data(), n_, GS_OP_ADD);
    amg.blst->apply_scalar_array(d.data(), n_);
  }
  for (int32_t it = 0; it < power_its; ++it) {
    amg.matvec(w.data(), d.data(), lvl);
    const double s = dot(amg, lvl, w.data(), w.data(), n_);
    // Scaling to unit length at each step keeps the iterate from overflowing or vanishing over
    // power_its products. If w is zero, the factor is infinite and d turns into NaN, which reaches
    // lam and is caught by the test below.
    cmult2(d.data(), w.data(), 1.0 / std::sqrt(s), n_);
  }
  amg.matvec(w.data(), d.data(), lvl);
  // The Rayleigh quotient needs a fresh product, since w still belongs to the previous d.
  const double lam = dot(amg, lvl, d.data(), w.data(), n_) / dot(amg, lvl, d.data(), d.data(), n_);
  // An operator that maps the start vector to zero (every point of the level masked) has no
  // interval: the recurrence would carry NaN into the preconditioner unreported.
  if (!std::isfinite(lam) || lam <= 0.0) {
    vork_error("tamg: level " + std::to_string(lvl) +
               " has no positive finite eigenvalue estimate for its Chebyshev smoother");
  }
  // The upper bound has a margin of a tenth because the power iteration tends to approach the
  // largest eigenvalue from below. For lam = 3 the interval is 0.1 to 3.3, with centre tha = 1.7
  // and half-width dlt = 1.6.
  const double lmax = 1.1 * lam;
  const double lmin = lam / 30.0;
  tha = (lmax + lmin) / 2.0;
  dlt = (lmax - lmin) / 2.0;
  recompute_eigs = false;
  amg_cheby_monitor(lvl, lam);
}

void amg_cheby_t::solve(double* x, const double* f, int32_t n_, tamg_hierarchy_t& amg,
                        std::optional<bool> zero_init) {
  // The estimate uses d and w as scratch, so it must run before the recurrence fills them.
  if (recompute_eigs) power(amg, n_);
  copy(r.data(), f, n_);
  // An absent zero_init counts as false, so the residual then includes A x.
  if (!(zero_init.has_value() && *zero_init)) {
    amg.matvec(w.data(), x, lvl);
    sub2(r.data(), w.data(), n_);
  }
  // With tha = 1.7 and dlt = 1.6, sigma is 1.0625 and rho starts at about 0.941; the first rho_new
  // is 1 / (2.125 - 0.941), about 0.845.
  const double sigma = tha / dlt;
  double rho = 1.0 / sigma;
  // This is step one of the recurrence and runs even when max_iter is below 1; the loop below
  // starts at step two.
  for (int32_t i = 0; i < n_; ++i) {
    d[i] = r[i] / tha;
    x[i] = x[i] + d[i];
  }
  for (int32_t k = 2; k <= max_iter; ++k) {
    amg.matvec(w.data(), d.data(), lvl);
    const double rho_new = 1.0 / (2.0 * sigma - rho);
    const double c1 = rho_new * rho;
    const double c2 = 2.0 * rho_new / dlt;
    rho = rho_new;
    for (int32_t i = 0; i < n_; ++i) {
      // The residual is updated by A d instead of being formed again from f and x. That holds only
      // while w is the product with the d last added to x, so the product must come before d is
      // overwritten.
      r[i] = r[i] - w[i];
      d[i] = c1 * d[i] + c2 * r[i];
      x[i] = x[i] + d[i];
    }
  }
}

void amg_cheby_t::device_power(tamg_hierarchy_t& amg, int32_t n_) {
  cheby_power_start(d.data(), n_);
  device_memcpy(d.data(), d_d, n_, HOST_TO_DEVICE, true);
  amg.device_matvec_flat_impl(w.data(), d.data(), w_d, d_d, lvl);
}

void amg_cheby_t::device_solve(double* x, const double* f, void* x_d, void* f_d, int32_t n_,
                               tamg_hierarchy_t& amg, std::optional<bool> zero_init) {
  (void)x;
  (void)f;
  if (recompute_eigs) device_power(amg, n_);
  device_copy(r_d, f_d, n_);
  if (!(zero_init.has_value() && *zero_init)) {
    amg.device_matvec_flat_impl(w.data(), x, w_d, x_d, lvl);
    device_sub2(r_d, w_d, n_);
  }
  // The recurrence's kernels exist only with a device backend.
  if (n_ > 0) vork_error("No device backend configured");
}

void amg_jacobi_t::init(int32_t n_, int32_t lvl_, int32_t max_iter_) {
  free();
  d.assign(static_cast<size_t>(n_), 0.0);
  w.assign(static_cast<size_t>(n_), 0.0);
  r.assign(static_cast<size_t>(n_), 0.0);
  n = n_;
  lvl = lvl_;
  max_iter = max_iter_;
  omega = 0.7;
  // A re-initialised smoother must not use the diagonal of an earlier life.
  recompute_diag = true;
}

void amg_jacobi_t::free() {
  d = {};
  w = {};
  r = {};
}

void amg_jacobi_t::diag(tamg_hierarchy_t& amg, int32_t n_) {
  // Each sample is collective: every rank takes as many as the rank with most entries.
  int32_t nmax = n_;
  MPI_Allreduce(MPI_IN_PLACE, &nmax, 1, MPI_INT32_T, MPI_MAX, vork_comm);
  // With 3 entries on one rank and 5 on another, both make five passes; the smaller rank spends
  // its last two on zero vectors.
  for (int32_t i = 0; i < nmax; ++i) {
    if (i < n_) {
      d[i] = 1.0 / tamg_sample_matrix_val(amg, lvl, i, i);
    } else {
      tamg_sample_zero(amg, lvl);
    }
  }
  recompute_diag = false;
}

void amg_jacobi_t::solve(double* x, const double* f, int32_t n_, tamg_hierarchy_t& amg,
                         std::optional<int32_t> niter) {
  // Here d keeps the inverse diagonal from one call to the next, so unlike the Chebyshev d it must
  // not serve as scratch.
  if (recompute_diag) diag(amg, n_);
  const int32_t sweeps = niter.value_or(max_iter);
  for (int32_t it = 0; it < sweeps; ++it) {
    rzero(w.data(), n_);
    amg.matvec(w.data(), x, lvl);
    // Each sweep forms the residual from the current x, so the value of x on entry counts. For a
    // single entry with A = 4, f = 8, x = 0: r = 8, scaled by 0.25 to 2, and x becomes 0.7 * 2 =
    // 1.4; the next sweep gives 1.82.
    for (int32_t i = 0; i < n_; ++i) r[i] = f[i] - w[i];
    for (int32_t i = 0; i < n_; ++i) r[i] = d[i] * r[i];
    for (int32_t i = 0; i < n_; ++i) x[i] = x[i] + omega * r[i];
  }
}

void amg_smoo_monitor(int32_t lvl, const amg_cheby_t& smoother) {
  vork_log.message("-- level" + fmt_int(lvl, 2) + fmt_text("-- init smoother: Chebyshev", 28));
  vork_log.message(fmt_text("Iterations:", 22) + fmt_int(smoother.max_iter, 6));
}

void amg_cheby_monitor(int32_t lvl, double lam) {
  vork_log.message(fmt_text("-- AMG level", 12) + fmt_int(lvl, 2) +
                   fmt_text("-- Chebyshev approx. max eig", 29) + fmt_fixed(lam, 12, 3));
}

}  // namespace vork
