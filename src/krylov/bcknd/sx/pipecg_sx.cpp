/*
 * Runs conjugate gradients with the global sums overlapped with the preconditioner and operator
 * work. To make this possible, solve carries not only the direction p but also its images s, q and
 * z by recurrence, so nothing has to be applied to p itself. Those recurrences assume a linear
 * preconditioner that stays the same during a solve. Residual and images are never recomputed from
 * x within the loop, so rounding errors accumulate in them.
 */
#include "krylov/bcknd/sx/pipecg_sx.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>

#include "comm/comm.hpp"
#include "field/field.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"

namespace vork {

void sx_pipecg_t::init(int32_t n, int32_t max_iter_, pc_t* pc_, std::optional<double> rel_tol_,
                       std::optional<double> abs_tol_, std::optional<bool> monitor_) {
  free();
  const std::size_t nn = static_cast<std::size_t>(std::max(n, 0));
  for (auto* a : {&p, &q, &r, &s, &u, &w, &z, &mw, &amw}) a->assign(nn, 0.0);
  if (pc_ != nullptr) pc = pc_;
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
}

void sx_pipecg_t::free() {
  krylov_free();
  for (auto* a : {&p, &q, &r, &s, &u, &w, &z, &mw, &amw}) aligned_vector<double>().swap(*a);
  pc = nullptr;
}

ksp_monitor_t sx_pipecg_t::solve(const ax_t& Ax, field_t& x_fld, const double* f, int32_t n,
                                 const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                                 std::optional<int32_t> niter) {
  ksp_monitor_t ksp_results;
  const int32_t limit = niter.value_or(max_iter);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  const double* mult = coef.mult.data();
  double* x = x_fld.x();
  double *pp = p.data(), *qq = q.data(), *rr = r.data(), *ss = s.data(), *uu = u.data();
  double *ww = w.data(), *zz = z.data(), *mww = mw.data(), *amww = amw.data();

  for (int32_t i = 0; i < n; ++i) {
    x[i] = 0.0;
    zz[i] = 0.0;
    qq[i] = 0.0;
    pp[i] = 0.0;
    ss[i] = 0.0;
    rr[i] = f[i];
  }
  // The loop expects u and w to match r on entry, since its first act is to sum products of the
  // three.
  pc->solve(uu, rr, n);
  apply_operator(Ax, ww, uu, coef, x_fld, gs_h, blst, n);
  const double rtr0 = glsc3(rr, mult, rr, n);
  double rnorm = std::sqrt(rtr0) * norm_fac;
  if (start_residual(ksp_results, rnorm)) return ksp_results;

  double gamma1 = 0.0, alpha = 0.0;
  monitor_start("PipeCG");
  int32_t iter = 1;
  for (; iter <= limit; ++iter) {
    double t1 = 0.0, t2 = 0.0, t3 = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      t1 += rr[i] * mult[i] * uu[i];
      t2 += ww[i] * mult[i] * uu[i];
      t3 += rr[i] * mult[i] * rr[i];
    }
    double buf[3] = {t1, t2, t3};
    MPI_Request request;
    // buf belongs to MPI until the wait below and must not be read or written in between.
    MPI_Iallreduce(MPI_IN_PLACE, buf, 3, MPI_DOUBLE, MPI_SUM, vork_comm, &request);
    pc->solve(mww, ww, n);
    apply_operator(Ax, amww, mww, coef, x_fld, gs_h, blst, n);
    MPI_Wait(&request, MPI_STATUS_IGNORE);

    const double gamma2 = gamma1;
    gamma1 = buf[0];
    const double delta = buf[1];
    rnorm = std::sqrt(buf[2]) * norm_fac;
    monitor_iter(iter, rnorm);
    if (rnorm < abs_tol) break;  // before any update of this iteration

    double beta = 0.0;
    if (iter > 1) {
      beta = gamma1 / gamma2;
      // The fraction replaces a separate product p.Ap. With gamma2 = 8, gamma1 = 2, delta = 5 and
      // the previous alpha = 0.5: beta = 0.25, and the new alpha = 2 / (5 - 0.25 * 2 / 0.5) = 0.5.
      // The right side must read the old alpha.
      alpha = gamma1 / (delta - beta * gamma1 / alpha);
    } else {
      alpha = gamma1 / delta;
    }
    for (int32_t i = 0; i < n; ++i) {
      zz[i] = beta * zz[i] + amww[i];
      qq[i] = beta * qq[i] + mww[i];
      ss[i] = beta * ss[i] + ww[i];
      pp[i] = beta * pp[i] + uu[i];
    }
    // Has to follow the loop above, because x, r, u and w all move along the new directions.
    for (int32_t i = 0; i < n; ++i) {
      x[i] = x[i] + alpha * pp[i];
      rr[i] = rr[i] - alpha * ss[i];
      uu[i] = uu[i] - alpha * qq[i];
      ww[i] = ww[i] - alpha * zz[i];
    }
  }
  // iter is limit + 1 when the loop ran to its end.
  monitor_stop();
  // After a loop that ran out, rnorm was measured before the last update, so x is one step ahead
  // of it.
  finish(ksp_results, iterations_done(iter, limit), rnorm);
  return ksp_results;
}

}  // namespace vork
