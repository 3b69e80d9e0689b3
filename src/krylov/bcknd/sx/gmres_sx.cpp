/*
 * Builds an orthonormal Krylov basis for the weighted inner product and picks the combination of
 * preconditioned vectors that minimises the residual. solve runs cycles: each takes the residual
 * of the current x, extends the basis one column at a time, reduces that column to triangular form
 * by rotations, and finally back-substitutes and corrects x. The columns lie end to end with the n
 * of solve as stride, so that n must not exceed the one given to init. A changed m_restart takes
 * effect at the next init.
 */
#include "krylov/bcknd/sx/gmres_sx.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"

namespace vork {

void sx_gmres_t::init(int32_t n, int32_t max_iter_, pc_t* pc_, std::optional<double> rel_tol_,
                      std::optional<double> abs_tol_, std::optional<bool> monitor_) {
  // Runs first because it also clears pc: a second init without a preconditioner gets the
  // identity, not the earlier one.
  free();
  if (m_restart < 1)
    vork_error("sx_gmres: m_restart must be at least 1 (got " + std::to_string(m_restart) +
               ")");
  if (pc_ != nullptr) pc = pc_;
  const std::size_t nn = static_cast<std::size_t>(std::max(n, 0));
  const std::size_t m = static_cast<std::size_t>(m_restart);
  for (auto* a : {&w, &r, &left_weight, &right_weight}) a->assign(nn, 0.0);
  reduce_buf.assign(m, 0.0);
  c.assign(m, 0.0);
  s.assign(m, 0.0);
  gamma.assign(m + 1, 0.0);
  z.assign(nn * m, 0.0);
  v.assign(nn * m, 0.0);
  h.assign(m * m, 0.0);
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
}

void sx_gmres_t::free() {
  krylov_free();
  for (auto* a : {&w, &r, &z, &left_weight, &v, &right_weight}) aligned_vector<double>().swap(*a);
  for (auto* a : {&c, &h, &s, &gamma, &reduce_buf}) std::vector<double>().swap(*a);
  pc = nullptr;
}

ksp_monitor_t sx_gmres_t::solve(const ax_t& Ax, field_t& x_fld, const double* f, int32_t n,
                                const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                                std::optional<int32_t> niter) {
  ksp_monitor_t ksp_results;
  bool conv = false;
  int32_t iter = 0;
  double rnorm = 0.0;
  const int32_t limit = niter.value_or(max_iter);
  // The length the arrays were sized for at init.
  const int32_t m = static_cast<int32_t>(c.size());
  const std::size_t nn = static_cast<std::size_t>(n);
  const double* mult = coef.mult.data();
  double* x = x_fld.x();
  double *ww = w.data(), *rr = r.data(), *lw = left_weight.data(), *rw = right_weight.data();
  // Positions from 0: step j of the text (from 1) uses column j - 1.
  auto H = [&](int32_t i, int32_t j) -> double& { return h[i + static_cast<std::size_t>(m) * j]; };
  auto V = [&](int32_t j) { return v.data() + static_cast<std::size_t>(j) * nn; };
  auto Z = [&](int32_t j) { return z.data() + static_cast<std::size_t>(j) * nn; };

  cfill(lw, 1.0, n);
  cfill(rw, 1.0, n);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  rzero(x, n);
  std::fill(gamma.begin(), gamma.end(), 0.0);
  std::fill(s.begin(), s.end(), 1.0);
  std::fill(c.begin(), c.end(), 1.0);
  std::fill(h.begin(), h.end(), 0.0);

  monitor_start("GMRES");
  while (iter < limit && !conv) {
    if (iter == 0) {
      // In the first cycle x is zero, so the residual is f itself and an operator application is
      // saved.
      col3(rr, lw, f, n);
    } else {
      copy(rr, f, n);
      apply_operator(Ax, ww, x, coef, x_fld, gs_h, blst, n);
      add2s2(rr, ww, -1.0, n);
      col2(rr, lw, n);
    }
    gamma[0] = std::sqrt(glsc3(rr, rr, mult, n));
    if (iter == 0) ksp_results.res_start = gamma[0] * norm_fac;
    // A vanishing residual has no direction to normalise; leaving here avoids dividing by zero in
    // the next step.
    if (dabscmp(gamma[0], 0.0)) break;

    rnorm = 0.0;
    cmult2(V(0), rr, 1.0 / gamma[0], n);
    // The Arnoldi step counts from 1; after a complete loop it is m + 1.
    int32_t j = 1;
    for (; j <= m; ++j) {
      const int32_t jc = j - 1;  // this step's column
      ++iter;
      col3(ww, rw, V(jc), n);
      pc->solve(Z(jc), ww, n);
      apply_operator(Ax, ww, Z(jc), coef, x_fld, gs_h, blst, n);
      col2(ww, lw, n);

      // The products are rank-local and all use the unmodified ww, which is what lets one
      // reduction sum the whole column. The subtraction therefore has to wait until the summed
      // values are back in H.
      for (int32_t i = 0; i < j; ++i) {
        const double* vi = V(i);
        double t = 0.0;
        for (int32_t k = 0; k < n; ++k) t += ww[k] * vi[k] * mult[k];
        H(i, jc) = t;
      }
      MPI_Allreduce(&H(0, jc), reduce_buf.data(), j, MPI_DOUBLE, MPI_SUM, vork_comm);
      for (int32_t i = 0; i < j; ++i) H(i, jc) = reduce_buf[i];

      for (int32_t i = 0; i < j; ++i) {
        const double* vi = V(i);
        const double hij = H(i, jc);
        for (int32_t k = 0; k < n; ++k) ww[k] = ww[k] - vi[k] * hij;
      }

      // Brings the new column up to date with the rotations of the earlier columns, in the order
      // they were made; without this the matrix would not become triangular.
      for (int32_t i = 0; i < jc; ++i) {
        const double t = H(i, jc);
        H(i, jc) = s[i] * H(i + 1, jc) + c[i] * t;
        H(i + 1, jc) = c[i] * H(i + 1, jc) - s[i] * t;
      }

      // This norm is the subdiagonal entry of the column. It stays out of h, which has only m
      // rows, and is removed by the rotation below.
      const double alpha = std::sqrt(glsc3(ww, ww, mult, n));
      rnorm = 0.0;
      if (dabscmp(alpha, 0.0)) {  // the Krylov space is exhausted: no rotation of column j
        conv = true;
        break;
      }
      const double hjj = H(jc, jc);
      const double lr = std::sqrt(hjj * hjj + alpha * alpha);
      const double t = 1.0 / lr;
      c[jc] = t * hjj;
      s[jc] = alpha * t;
      H(jc, jc) = lr;
      // gamma[j] needs the old gamma[jc], so it is set first. With hjj = 3, alpha = 4 and
      // gamma[jc] = 10: lr = 5, c = 0.6, s = 0.8, hence gamma[j] = -8 and gamma[jc] = 6.
      gamma[j] = -(s[jc] * gamma[jc]);
      gamma[jc] = c[jc] * gamma[jc];

      rnorm = std::fabs(gamma[j]) * norm_fac;
      monitor_iter(iter, rnorm);
      if (rnorm < abs_tol) {
        conv = true;
        break;
      }
      if (iter >= limit) break;
      // v holds m columns, so the last step of a full cycle has no place for a further basis
      // vector and needs none.
      if (j < m) cmult2(V(j), ww, 1.0 / alpha, n);
    }
    // A break leaves j at the number of steps made; a loop that ran out leaves m + 1, which is cut
    // back to m.
    j = std::min(j, m);

    // Back substitution into c (the cosines are not needed any more).
    for (int32_t k = j - 1; k >= 0; --k) {
      // Solves from the last unknown up. For rows (2, 1) and (0, 4) with gamma = (4, 8): c[1] = 8
      // / 4 = 2, then c[0] = (4 - 1 * 2) / 2 = 1. The next cycle sets each cosine again before
      // reading it.
      double t = gamma[k];
      for (int32_t i = j - 1; i >= k + 1; --i) t = t - H(k, i) * c[i];
      c[k] = t / H(k, k);
    }
    // Combines the stored preconditioned vectors, not the basis v, so the correction remains
    // consistent even if the preconditioner acted differently from step to step.
    for (int32_t i = 0; i < j; ++i) {
      const double* zi = Z(i);
      const double ci = c[i];
      for (int32_t k = 0; k < n; ++k) x[k] = x[k] + ci * zi[k];
    }
  }
  monitor_stop();
  finish(ksp_results, iterations_done(iter, limit), rnorm);
  return ksp_results;
}

}  // namespace vork
