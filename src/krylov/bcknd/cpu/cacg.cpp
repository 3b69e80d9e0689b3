/*
 * Solves A x = f by an s-step conjugate gradient that spends extra operator and preconditioner
 * applications to save global reductions. init sizes the arrays; solve then repeats a cycle: fill
 * the basis PR from p and r, reduce its inner products to the small matrix G, step on coefficients
 * alone, and rebuild x, p and r from the basis. The recurrence passes from one cycle to the next
 * through x, p and r. A progress watch can end the loop early and put back the best iterate xb,
 * and the result then goes through finish_checked and refine.
 */
#include "krylov/bcknd/cpu/cacg.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "math/math.hpp"
#include "math/mxm.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {
// Points per slice in the Gram sums and the assembly; another value groups the partial sums
// differently and so changes their rounding.
constexpr int32_t block = 1024;
}  // namespace

// Multiplying coefficients by T moves each to the next basis column. With s = 4 the ones stand at
// (1,0) to (8,7) and (10,9) to (16,15); columns 8 and 16 stay zero because they end their blocks
// and have no successor.
void cacg_construct_basis_matrix(double* T, int32_t s) {
  const int32_t m = 4 * s + 1;
  std::fill(T, T + static_cast<std::size_t>(m) * m, 0.0);
  for (int32_t i = 0; i < 2 * s; ++i) T[(i + 1) + m * i] = 1.0;
  for (int32_t i = 0; i < 2 * s - 1; ++i) T[(i + 2 * s + 2) + m * (i + 2 * s + 1)] = 1.0;
}

// s has to be final before this call: PR is sized from it here, while solve indexes PR with the s
// it finds then.
void cacg_t::init(int32_t n, int32_t max_iter_, pc_t* pc_, std::optional<double> rel_tol_,
                  std::optional<double> abs_tol_, std::optional<bool> monitor_) {
  free();
  if (pe_rank == 0)
    vork_warning("Communication Avoiding CG chosen, be aware of potential instabilities");
  const std::size_t nn = static_cast<std::size_t>(std::max(n, 0));
  r.assign(nn, 0.0);
  p.assign(nn, 0.0);
  PR.assign(nn * static_cast<std::size_t>(4 * s + 1), 0.0);
  xb.assign(nn, 0.0);
  if (pc_ != nullptr) pc = pc_;
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
  kept_looks.size(n, 1);
}

void cacg_t::free() {
  krylov_free();
  // Swapping with an empty vector gives the memory back, which clear() would not.
  for (auto* a : {&PR, &r, &p, &xb}) aligned_vector<double>().swap(*a);
  pc = nullptr;
}

ksp_monitor_t cacg_t::solve(const ax_t& Ax, field_t& x_fld, const double* f, int32_t n,
                            const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                            std::optional<int32_t> niter) {
  ksp_monitor_t ksp_results;
  const int32_t limit = niter.value_or(max_iter);
  const int32_t m = 4 * s + 1;  // basis size
  const std::size_t nn = static_cast<std::size_t>(n);
  const std::size_t mm = static_cast<std::size_t>(m);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  const double* mult = coef.mult.data();
  double* x = x_fld.x();
  auto col = [&](int32_t k) { return PR.data() + static_cast<std::size_t>(k) * nn; };

  rzero(x, n);
  copy(r.data(), f, n);
  // The first direction is the preconditioned residual; later ones come out of the assembly.
  pc->solve(p.data(), r.data(), n);
  double rnorm = std::sqrt(glsc3(r.data(), mult, r.data(), n)) * norm_fac;
  if (start_residual(ksp_results, rnorm)) return ksp_results;

  // The small dense arrays of this solve; coefficient matrices m x (s + 1), column j at j * m.
  std::vector<double> alpha(static_cast<std::size_t>(s) + 1), beta(alpha.size());
  std::vector<double> G(mm * mm), GT(mm * mm), T(mm * mm);
  std::vector<double> pc_(mm * (s + 1)), rc(pc_.size()), xc(pc_.size()), zc(pc_.size());
  std::vector<double> tmp1(mm * mm), tmp2(mm * mm);
  // G is symmetric, so its lower triangle is enough to send: 153 values instead of 289 for s = 4.
  const int32_t npacked = m * (m + 1) / 2;

  ksp_progress_t progress;
  progress.start(rnorm);
  kept_looks.reset();
  bool x_is_best = true;  // the zero start
  bool grown = false;     // stopped at its best by a growth

  monitor_start("CACG");
  int32_t iter = 0;
  // The limit can be overrun by up to s - 1 steps: with s = 4 and limit 10, iter ends at 12.
  while (iter < limit) {
    // Basis: p, A p, M^-1 A p, ..., then r, M^-1 r, A M^-1 r, ...
    copy(col(0), p.data(), n);
    copy(col(2 * s + 1), r.data(), n);
    for (int32_t k = 1; k <= 2 * s; ++k) {
      if (k % 2 == 1)
        apply_operator(Ax, col(k), col(k - 1), coef, x_fld, gs_h, blst, n);
      else
        pc->solve(col(k), col(k - 1), n);
    }
    // The parity rule is that of the first block: an even column is followed by A times it, an odd
    // one by M^-1 times it. So T acts as A on directions (even columns) and as M^-1 on residuals
    // (odd ones). For s = 4 both blocks cost 7 operator and 8 preconditioner applications.
    for (int32_t k = 2 * s + 1; k < 4 * s; ++k) {
      if (k % 2 == 1)
        pc->solve(col(k + 1), col(k), n);
      else
        apply_operator(Ax, col(k + 1), col(k), coef, x_fld, gs_h, blst, n);
    }

    cacg_construct_basis_matrix(T.data(), s);
    std::fill(pc_.begin(), pc_.end(), 0.0);
    std::fill(rc.begin(), rc.end(), 0.0);
    std::fill(xc.begin(), xc.end(), 0.0);
    pc_[0] = 1.0;
    rc[2 * s + 1] = 1.0;
    // Only the first column of rc is set, so this gives z_0 = M^-1 r, the unit vector at 2s + 2.
    mxm(T.data(), m, rc.data(), m, zc.data(), s + 1);

    // Gram sums, packed (i, j <= i), block partial sums in block order.
    std::fill(tmp1.begin(), tmp1.begin() + npacked, 0.0);
    for (int32_t b0 = 0; b0 < n; b0 += block) {
      const int32_t b1 = std::min(b0 + block, n);
      int32_t idx = 0;
      for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j <= i; ++j) {
          const double* pi = col(i);
          const double* pj = col(j);
          double t = 0.0;
          for (int32_t e = b0; e < b1; ++e) t += mult[e] * pi[e] * pj[e];
          tmp1[idx++] += t;
        }
    }
    // A collective call: each rank has to reach it, also one without points.
    MPI_Allreduce(tmp1.data(), tmp2.data(), npacked, MPI_DOUBLE, MPI_SUM, vork_comm);
    {
      int32_t idx = 0;
      for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j <= i; ++j) {
          // Unpacks in the order of packing, (i, j) at i(i + 1)/2 + j, so (2, 1) is entry 4, and
          // mirrors it.
          G[i + mm * j] = tmp2[idx];
          G[j + mm * i] = tmp2[idx];
          ++idx;
        }
    }
    mxm(G.data(), m, T.data(), m, GT.data(), m);

    // s steps on the coefficients.
    for (int32_t j = 0; j < s; ++j) {
      ++iter;
      double* pj = pc_.data() + mm * j;
      double* rj = rc.data() + mm * j;
      double* xj = xc.data() + mm * j;
      double* zj = zc.data() + mm * j;
      double* t1 = tmp1.data();
      double* t2 = tmp2.data();
      mxm(G.data(), m, rj, m, t1, 1);
      mxm(GT.data(), m, pj, m, t2, 1);
      double num = 0.0, den = 0.0;
      // num is (r_j, z_j) and den is (p_j, A p_j), both formed through G without touching a field
      // or communicating.
      for (int32_t k = 0; k < m; ++k) num += zj[k] * t1[k];
      for (int32_t k = 0; k < m; ++k) den += pj[k] * t2[k];
      alpha[j] = num / den;
      for (int32_t k = 0; k < m; ++k) {
        double tp = 0.0;  // (T p_j)(k)
        for (int32_t l = 0; l < m; ++l) tp += T[k + mm * l] * pj[l];
        xj[k + mm] = pj[k] * alpha[j] + xj[k];
        rj[k + mm] = rj[k] - tp * alpha[j];
        double tr = 0.0;  // (T r_{j+1})(k): T is strictly lower, so only earlier entries
        for (int32_t l = 0; l < k; ++l) tr += T[k + mm * l] * rj[l + mm];
        zj[k + mm] = tr;
      }
      mxm(G.data(), m, rj + mm, m, t2, 1);
      double nb = 0.0;
      for (int32_t k = 0; k < m; ++k) nb += zj[k + mm] * t2[k];
      beta[j] = nb / num;
      for (int32_t k = 0; k < m; ++k) pj[k + mm] = pj[k] * beta[j] + zj[k + mm];
    }

    // Assembly of x, p and r from the basis.
    const double* xs = xc.data() + mm * s;
    const double* ps = pc_.data() + mm * s;
    const double* rs = rc.data() + mm * s;
    // Has to come before x moves below; if x is not the best, xb already holds an earlier iterate
    // that is.
    if (x_is_best) copy(xb.data(), x, n);
    // p and r can be cleared because columns 0 and 2s + 1 hold their copies; x is not, as xs is
    // only the increment of this cycle.
    rzero(p.data(), n);
    rzero(r.data(), n);
    double rho = 0.0;
    for (int32_t b0 = 0; b0 < n; b0 += block) {
      const int32_t b1 = std::min(b0 + block, n);
      for (int32_t k = 0; k < m; ++k) {
        const double* pk = col(k);
        for (int32_t e = b0; e < b1; ++e) {
          x[e] += xs[k] * pk[e];
          p[e] += ps[k] * pk[e];
          r[e] += rs[k] * pk[e];
        }
      }
      // Summed after the loop over k, when r is complete on this slice.
      for (int32_t e = b0; e < b1; ++e) rho += r[e] * r[e] * mult[e];
    }
    MPI_Allreduce(MPI_IN_PLACE, &rho, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
    rnorm = std::sqrt(rho) * norm_fac;
    monitor_iter(iter, rnorm);
    // Tested with <=, so a residual of exactly zero passes even when abs_tol is zero.
    if (rnorm <= abs_tol) {
      ksp_results.recurrence_met = true;
      break;
    }
    x_is_best = progress.record(iter, rnorm);
    if (!x_is_best && progress.exhausted(rnorm)) {
      // x has already moved past its best here, so it is put back.
      copy(x, xb.data(), n);
      ksp_results.stalled = true;
      grown = progress.grew(rnorm);
      break;
    }
    // A look of the watch at x, the iterate of r; the basis is free until the next step.
    const ksp_progress_t::look_t look = progress.look_due(iter, rnorm);
    // At the limit no look is spent, since the loop ends and finish_checked follows.
    if (look != ksp_progress_t::look_t::none && iter < limit) {
      const ksp_progress_t::verdict_t v = look_at(progress, kept_looks, look, iter, rnorm, Ax,
                                                  col(1), x, f, coef, x_fld, gs_h, blst, n);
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
  }
  monitor_stop();
  // iter counts finished steps and is passed as it is; the basis is no longer needed, so its first
  // column serves as work space.
  finish_checked(ksp_results, iter, Ax, x_fld, f, PR.data(), n, coef, blst, gs_h, &kept_looks,
                 grown ? &progress : nullptr);
  return refine(Ax, x_fld, f, n, coef, blst, gs_h, limit, ksp_results);
}

}  // namespace vork
