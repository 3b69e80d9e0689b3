#include "krylov/bcknd/cpu/pipecg.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>

#include "comm/comm.hpp"
#include "field/field.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

constexpr int32_t block = 1024;

// x(j) += sum over k < K of alpha(k) p_k(j), p_k(j) = u(j, col) + beta(k) p(j) with col the
// column before the block for k = 0 and k - 1 after; p carries over between blocks.
void add_directions(double* x, double* p, const double* u, const double* alpha,
                    const double* beta, int32_t K, int32_t n) {
  const std::size_t nn = static_cast<std::size_t>(n);
  for (int32_t b0 = 0; b0 < n; b0 += block) {
    const int32_t b1 = std::min(b0 + block, n);
    for (int32_t j = b0; j < b1; ++j) {
      double t = 0.0;
      std::size_t col = pipecg_t::batch;
      for (int32_t k = 0; k < K; ++k) {
        p[j] = u[j + col * nn] + beta[k] * p[j];
        t = t + alpha[k] * p[j];
        col = static_cast<std::size_t>(k);
      }
      x[j] = x[j] + t;
    }
  }
}

}  // namespace

void pipecg_t::init(int32_t n, int32_t max_iter_, pc_t* pc_, std::optional<double> rel_tol_,
                    std::optional<double> abs_tol_, std::optional<bool> monitor_) {
  free();
  const std::size_t nn = static_cast<std::size_t>(std::max(n, 0));
  for (auto* a : {&p, &q, &r, &s, &w, &z, &mi, &ni, &xb, &pb}) a->assign(nn, 0.0);
  u.assign(nn * (batch + 1), 0.0);
  if (pc_ != nullptr) pc = pc_;
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
  kept_looks.size(n, 1);
}

void pipecg_t::free() {
  krylov_free();
  for (auto* a : {&p, &q, &r, &s, &u, &w, &z, &mi, &ni, &xb, &pb})
    aligned_vector<double>().swap(*a);
  pc = nullptr;
}

ksp_monitor_t pipecg_t::solve(const ax_t& Ax, field_t& x_fld, const double* f, int32_t n,
                              const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                              std::optional<int32_t> niter) {
  ksp_monitor_t ksp_results;
  const int32_t limit = niter.value_or(max_iter);
  const std::size_t nn = static_cast<std::size_t>(n);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  const double* mult = coef.mult.data();
  double* x = x_fld.x();
  double* u_prev = u.data() + batch * nn;  // column 8 of the text
  std::array<double, batch> alpha{}, beta{};

  for (int32_t i = 0; i < n; ++i) {
    x[i] = 0.0;
    z[i] = 0.0;
    q[i] = 0.0;
    p[i] = 0.0;
    s[i] = 0.0;
  }
  copy(r.data(), f, n);
  pc->solve(u_prev, r.data(), n);
  apply_operator(Ax, w.data(), u_prev, coef, x_fld, gs_h, blst, n);

  double rnorm = std::sqrt(glsc3(r.data(), mult, r.data(), n)) * norm_fac;
  if (start_residual(ksp_results, rnorm)) return ksp_results;

  double reduction[3] = {0.0, 0.0, 0.0};
  for (int32_t i = 0; i < n; ++i) {
    reduction[0] += u_prev[i] * r[i] * mult[i];
    reduction[1] += u_prev[i] * w[i] * mult[i];
    reduction[2] += r[i] * r[i] * mult[i];
  }
  double gamma_cur = 0.0;
  int32_t c = 0;     // slot the next iteration fills
  int32_t pp = batch;  // column of u the next update starts from
  int32_t pa = batch - 1;  // slot of the previous step length

  // The residual of iteration i is that of x after i - 1 directions. x holds those before the
  // batch's first (of iteration batch_first); the best iterate, once x has moved past it, is
  // kept in xb (kept_best its iteration). A best that was the newest iterate when its batch
  // was added is not kept: x then stays one direction past it.
  ksp_progress_t progress;
  progress.start(rnorm);
  kept_looks.reset();
  int32_t batch_first = 1, kept_best = -1;
  bool past = false, grown = false;
  // A look the watch asks for waits for the first iteration of a batch, where x is the
  // iterate of the residual; column c of u, written later in that iteration, holds A x.
  ksp_progress_t::look_t look = ksp_progress_t::look_t::none;

  monitor_start("PipeCG");
  int32_t iter = 1;
  for (; iter <= limit; ++iter) {
    MPI_Request request;
    MPI_Iallreduce(MPI_IN_PLACE, reduction, 3, MPI_DOUBLE, MPI_SUM, vork_comm, &request);
    pc->solve(mi.data(), w.data(), n);
    apply_operator(Ax, ni.data(), mi.data(), coef, x_fld, gs_h, blst, n);
    MPI_Wait(&request, MPI_STATUS_IGNORE);

    const double gamma_prev = gamma_cur;
    gamma_cur = reduction[0];
    const double delta = reduction[1];
    rnorm = std::sqrt(reduction[2]) * norm_fac;
    monitor_iter(iter, rnorm);
    if (rnorm < abs_tol) {
      ksp_results.recurrence_met = true;
      break;
    }
    if (!progress.record(iter, rnorm) && progress.exhausted(rnorm)) {
      past = true;
      grown = progress.grew(rnorm);
      break;
    }
    if (look == ksp_progress_t::look_t::none) look = progress.look_due(iter, rnorm);
    if (look != ksp_progress_t::look_t::none && c == 0 && iter < limit) {
      const ksp_progress_t::verdict_t v = look_at(progress, kept_looks, look, iter, rnorm, Ax,
                                                  u.data(), x, f, coef, x_fld, gs_h, blst, n);
      look = ksp_progress_t::look_t::none;
      // Parted: x, the iterate of the look, goes on from its true residual.
      ksp_results.parted = v == ksp_progress_t::verdict_t::parted;
      past = v == ksp_progress_t::verdict_t::floor;
      if (past || ksp_results.parted) break;
    }

    if (iter == 1) {
      beta[c] = 0.0;
      alpha[c] = gamma_cur / delta;
    } else {
      beta[c] = gamma_cur / gamma_prev;
      alpha[c] = gamma_cur / (delta - beta[c] * gamma_cur / alpha[pa]);
    }

    const double a = alpha[c], b = beta[c];
    const double* u_from = u.data() + static_cast<std::size_t>(pp) * nn;
    double* u_to = u.data() + static_cast<std::size_t>(c) * nn;
    double gamma_loc = 0.0, delta_loc = 0.0, rho_loc = 0.0;
    for (int32_t j = 0; j < n; ++j) {
      z[j] = ni[j] + b * z[j];
      q[j] = mi[j] + b * q[j];
      s[j] = w[j] + b * s[j];
      r[j] = r[j] - a * s[j];
      u_to[j] = u_from[j] - a * q[j];
      w[j] = w[j] - a * z[j];
      gamma_loc += u_to[j] * r[j] * mult[j];
      delta_loc += u_to[j] * w[j] * mult[j];
      rho_loc += r[j] * r[j] * mult[j];
    }
    reduction[0] = gamma_loc;
    reduction[1] = delta_loc;
    reduction[2] = rho_loc;

    if (c == batch - 1) {
      const int32_t kept = progress.best_iter - batch_first;
      if (progress.best_iter < iter && kept >= 0) {
        copy(xb.data(), x, n);
        copy(pb.data(), p.data(), n);
        add_directions(xb.data(), pb.data(), u.data(), alpha.data(), beta.data(), kept, n);
        kept_best = progress.best_iter;
      }
      add_directions(x, p.data(), u.data(), alpha.data(), beta.data(), batch, n);
      batch_first = iter + 1;
      copy(u_prev, u.data() + (batch - 1) * nn, n);
      pp = batch;
      pa = batch - 1;
      c = 0;
    } else {
      pp = c;
      pa = c;
      ++c;
    }
  }
  if (past) {
    const int32_t kept = progress.best_iter - batch_first;
    if (kept >= 0)
      add_directions(x, p.data(), u.data(), alpha.data(), beta.data(), kept, n);
    else if (kept_best == progress.best_iter)
      copy(x, xb.data(), n);
    ksp_results.stalled = true;
  } else if (c != 0) {
    add_directions(x, p.data(), u.data(), alpha.data(), beta.data(), c, n);
  }
  monitor_stop();
  finish_checked(ksp_results, iterations_done(iter, limit), Ax, x_fld, f, w.data(), n, coef, blst,
                 gs_h, &kept_looks, grown ? &progress : nullptr);
  return refine(Ax, x_fld, f, n, coef, blst, gs_h, limit, ksp_results);
}

}  // namespace vork
