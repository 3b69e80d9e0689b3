/*
 * Solves A x = f by steps along mutually conjugate directions, preconditioned through pc. init
 * sizes the work vectors that solve reuses and must run first, with n no smaller than the n given
 * to solve. Each iteration applies the preconditioner and the operator once and updates the
 * residual by recurrence, so the final residual reported is the recurrence's, not one recomputed
 * from x.
 */
#include "krylov/bcknd/sx/cg_sx.hpp"

#include <algorithm>
#include <cmath>

#include "field/field.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"

namespace vork {

void sx_cg_t::init(int32_t n, int32_t max_iter_, pc_t* pc_, std::optional<double> rel_tol_,
                   std::optional<double> abs_tol_, std::optional<bool> monitor_) {
  free();
  const std::size_t nn = static_cast<std::size_t>(std::max(n, 0));
  for (auto* a : {&w, &r, &p, &z}) a->assign(nn, 0.0);
  if (pc_ != nullptr) pc = pc_;
  // Must follow the assignment of pc: it is passed a null preconditioner and falls back to the
  // identity when pc is still null.
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
}

void sx_cg_t::free() {
  krylov_free();
  for (auto* a : {&w, &r, &p, &z}) aligned_vector<double>().swap(*a);
  pc = nullptr;
}

ksp_monitor_t sx_cg_t::solve(const ax_t& Ax, field_t& x_fld, const double* f, int32_t n,
                             const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                             std::optional<int32_t> niter) {
  ksp_monitor_t ksp_results;
  const int32_t limit = niter.value_or(max_iter);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  const double* mult = coef.mult.data();
  double* x = x_fld.x();
  double* rr = r.data();
  double* pp = p.data();
  double* ww = w.data();
  double* zz = z.data();
  double rtz1 = 1.0;

  for (int32_t i = 0; i < n; ++i) {
    x[i] = 0.0;
    pp[i] = 0.0;
    rr[i] = f[i];
  }
  double rtr = glsc3(rr, mult, rr, n);
  double rnorm = std::sqrt(rtr) * norm_fac;
  // Returns before monitor_start, so no log section is left open; x is already zero, which is the
  // answer here.
  if (start_residual(ksp_results, rnorm)) return ksp_results;

  monitor_start("CG");
  int32_t iter = 1;
  for (; iter <= limit; ++iter) {
    pc->solve(zz, rr, n);
    const double rtz2 = rtz1;
    rtz1 = glsc3(rr, mult, zz, n);
    double beta = rtz1 / rtz2;
    // The first iteration has no earlier direction, so p becomes z; the starting rtz1 of 1.0
    // merely keeps the division above defined.
    if (iter == 1) beta = 0.0;
    add2s1(pp, zz, beta, n);
    apply_operator(Ax, ww, pp, coef, x_fld, gs_h, blst, n);
    const double pap = glsc3(ww, mult, pp, n);
    const double alpha = rtz1 / pap;
    for (int32_t i = 0; i < n; ++i) {
      x[i] = x[i] + alpha * pp[i];
      rr[i] = rr[i] + (-alpha) * ww[i];
    }
    rtr = glsc3(rr, mult, rr, n);
    rnorm = std::sqrt(rtr) * norm_fac;
    monitor_iter(iter, rnorm);
    if (rnorm < abs_tol) break;
  }
  // iter is limit + 1 when the loop ran to its end.
  monitor_stop();
  finish(ksp_results, iterations_done(iter, limit), rnorm);
  return ksp_results;
}

}  // namespace vork
