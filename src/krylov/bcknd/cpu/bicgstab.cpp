#include "krylov/bcknd/cpu/bicgstab.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"

namespace vork {

void bicgstab_t::init(int32_t n, int32_t max_iter_, pc_t* pc_, std::optional<double> rel_tol_,
                      std::optional<double> abs_tol_, std::optional<bool> monitor_) {
  free();
  const std::size_t nn = static_cast<std::size_t>(std::max(n, 0));
  for (auto* a : {&p, &p_hat, &r, &s, &s_hat, &t, &v, &xb}) a->assign(nn, 0.0);
  if (pc_ != nullptr) pc = pc_;
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
  kept_looks.size(n, 1);
}

void bicgstab_t::free() {
  krylov_free();
  for (auto* a : {&v, &r, &t, &p, &p_hat, &s, &s_hat, &xb}) aligned_vector<double>().swap(*a);
  pc = nullptr;
}

ksp_monitor_t bicgstab_t::solve(const ax_t& Ax, field_t& x_fld, const double* f, int32_t n,
                                const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                                std::optional<int32_t> niter) {
  ksp_monitor_t ksp_results;
  const int32_t limit = niter.value_or(max_iter);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  const double* mult = coef.mult.data();
  double* x = x_fld.x();
  auto dot = [&](const double* a, const double* b) { return glsc3(a, mult, b, n); };

  rzero(x, n);
  copy(r.data(), f, n);
  double rnorm = std::sqrt(dot(r.data(), r.data())) * norm_fac;
  if (start_residual(ksp_results, rnorm)) return ksp_results;

  // A breakdown ends the solve, not the run: the iterate reached so far is returned and its
  // true residual judged as every solve's is.
  // The monitor shows the breaking iteration too, with the residual the solve ends on, as the
  // table counts it.
  auto breakdown = [&](const char* what, int32_t i) {
    if (pe_rank == 0)
      vork_warning(std::string(what) + " in iteration " + std::to_string(i) +
                   ": the solve ends with its last iterate");
  };
  double rho = 0.0, rho_prev = 0.0, alpha = 0.0, omega = 0.0;
  // Its residual is not monotone: a jump on the way down asks for a look, no more.
  ksp_progress_t progress;
  progress.growth_ends = false;
  progress.start(rnorm);
  kept_looks.reset();
  bool x_is_best = true;  // the zero start; xb holds the best once x has moved on from it
  monitor_start("BiCGStab");
  int32_t iter = 1;
  for (; iter <= limit; ++iter) {
    rho = dot(r.data(), f);
    // A breakdown is r nearly orthogonal to f: the test is relative to |r| |f| (rnorm is the
    // norm of r), so that it does not depend on the scale of the right-hand side.
    if (std::fabs(rho) < vork_eps * rnorm * ksp_results.res_start * coef.volume) {
      monitor_iter(iter, rnorm);
      breakdown("Bi-CGStab rho failure", iter);
      break;
    }
    if (iter == 1) {
      copy(p.data(), r.data(), n);
    } else {
      const double beta = (rho / rho_prev) * (alpha / omega);
      dir_update(p.data(), r.data(), v.data(), beta, omega, n);
    }
    pc->solve(p_hat.data(), p.data(), n);
    apply_operator(Ax, v.data(), p_hat.data(), coef, x_fld, gs_h, blst, n);
    alpha = rho / dot(f, v.data());
    if (!std::isfinite(alpha)) {  // (f, A p) = 0: no step along p
      monitor_iter(iter, rnorm);
      breakdown("Bi-CGStab alpha failure", iter);
      break;
    }
    copy(s.data(), r.data(), n);
    add2s2(s.data(), v.data(), -alpha, n);
    rnorm = std::sqrt(dot(s.data(), s.data())) * norm_fac;
    if (rnorm < abs_tol) {  // met at the half step
      monitor_iter(iter, rnorm);
      add2s2(x, p_hat.data(), alpha, n);
      ksp_results.recurrence_met = true;
      break;
    }
    if (std::isfinite(rnorm) && rnorm < ksp_progress_t::underflow) {
      // The half step's residual has underflowed: its iterate is the best, and the full step
      // would divide by what is left.
      monitor_iter(iter, rnorm);
      add2s2(x, p_hat.data(), alpha, n);
      ksp_results.stalled = true;
      break;
    }
    if (progress.broke_down(rnorm)) {
      monitor_iter(iter, rnorm);
      if (!x_is_best) copy(x, xb.data(), n);
      ksp_results.stalled = true;
      break;
    }
    pc->solve(s_hat.data(), s.data(), n);
    apply_operator(Ax, t.data(), s_hat.data(), coef, x_fld, gs_h, blst, n);
    const double ts = dot(t.data(), s.data()), tt = dot(t.data(), t.data());
    omega = ts / tt;
    // t = 0, or t nearly orthogonal to s (relative to |t| |s|, rnorm / norm_fac being |s|):
    // the full step would add nothing and the next direction divide by omega. The half step
    // is taken. A negative omega is a step like any other.
    if (!(tt > 0.0) || !(std::fabs(ts) >= vork_eps * std::sqrt(tt) * (rnorm / norm_fac))) {
      monitor_iter(iter, rnorm);
      add2s2(x, p_hat.data(), alpha, n);
      breakdown("Bi-CGstab omega failure", iter);
      break;
    }
    copy(r.data(), s.data(), n);
    add2s2(r.data(), t.data(), -omega, n);
    rnorm = std::sqrt(dot(r.data(), r.data())) * norm_fac;
    monitor_iter(iter, rnorm);
    const bool met = rnorm < abs_tol;
    const bool best = progress.record(iter, rnorm);
    if (!met && !best && progress.exhausted(rnorm)) {
      // x is still the iterate before this step; the best is x itself or the one kept.
      if (!x_is_best) copy(x, xb.data(), n);
      ksp_results.stalled = true;
      break;
    }
    if (x_is_best && !best) copy(xb.data(), x, n);
    x_is_best = best;
    add3s2_acc(x, p_hat.data(), s_hat.data(), alpha, omega, n);
    if (met) {
      ksp_results.recurrence_met = true;
      break;
    }
    // A look of the watch at x, the iterate of r; s is free until the next iteration.
    const ksp_progress_t::look_t look = progress.look_due(iter, rnorm);
    if (look != ksp_progress_t::look_t::none && iter < limit) {
      const ksp_progress_t::verdict_t v = look_at(progress, kept_looks, look, iter, rnorm, Ax,
                                                  s.data(), x, f, coef, x_fld, gs_h, blst, n);
      if (v == ksp_progress_t::verdict_t::floor) {
        if (!x_is_best) copy(x, xb.data(), n);
        ksp_results.stalled = true;
        break;
      }
      if (v == ksp_progress_t::verdict_t::parted) {  // x goes on from its true residual
        ksp_results.parted = true;
        break;
      }
    }
    rho_prev = rho;
  }
  monitor_stop();
  finish_checked(ksp_results, iterations_done(iter, limit), Ax, x_fld, f, t.data(), n, coef, blst,
                 gs_h, &kept_looks);
  return refine(Ax, x_fld, f, n, coef, blst, gs_h, limit, ksp_results);
}

}  // namespace vork
