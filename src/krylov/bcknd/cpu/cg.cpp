#include "krylov/bcknd/cpu/cg.hpp"

#include <mpi.h>

#include <cmath>

#include "bc/bc_list.hpp"
#include "comm/comm.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "math/ax.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"

namespace vork {

void cg_t::init(int32_t n, int32_t max_iter_, pc_t* pc_, std::optional<double> rel_tol_,
                std::optional<double> abs_tol_, std::optional<bool> monitor_) {
  free();
  const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
  w.assign(m, 0.0);
  r.assign(m, 0.0);
  p.assign(m * batch, 0.0);
  z.assign(m, 0.0);
  alpha.fill(0.0);
  if (pc_ != nullptr) pc = pc_;
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
}

void cg_t::free() {
  krylov_free();
  aligned_vector<double>().swap(w);
  aligned_vector<double>().swap(r);
  aligned_vector<double>().swap(p);
  aligned_vector<double>().swap(z);
  pc = nullptr;
}

void cg_batch_update(double* x, const double* p, const double* alpha, int32_t count,
                     int32_t n) {
  const std::size_t stride = static_cast<std::size_t>(n);
  int32_t i0 = 0;
  for (; i0 + cg_t::block <= n; i0 += cg_t::block) {
    double s[cg_t::block];
    for (int32_t i = 0; i < cg_t::block; ++i) s[i] = 0.0;
    for (int32_t l = 0; l < count; ++l) {
      const double* pl = p + l * stride + i0;
      const double a = alpha[l];
      for (int32_t i = 0; i < cg_t::block; ++i) s[i] = s[i] + pl[i] * a;
    }
    for (int32_t i = 0; i < cg_t::block; ++i) x[i0 + i] = x[i0 + i] + s[i];
  }
  for (int32_t i = i0; i < n; ++i) {
    double s = 0.0;
    for (int32_t l = 0; l < count; ++l) s = s + p[l * stride + i] * alpha[l];
    x[i] = x[i] + s;
  }
}

namespace {

// Whether z = M^-1 r is formed point by point without communication. Then the next z and
// r.z can be formed as soon as r is, and r.z shares the reduction of the residual norm: two
// reductions per iteration instead of three, with the same local sums. A z formed after the
// last iteration is never used.
bool pointwise_pc(const pc_t* pc) {
  return dynamic_cast<const jacobi_t*>(pc) != nullptr || dynamic_cast<const ident_t*>(pc) != nullptr;
}

// This rank's part of r.z as glsc3(r, mult, z) forms it.
double local_rtz(const double* r, const double* mult, const double* z, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s = s + r[i] * mult[i] * z[i];
  return s;
}

}  // namespace

ksp_monitor_t cg_t::solve(const ax_t& Ax, field_t& x_fld, const double* f, int32_t n,
                          const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                          std::optional<int32_t> niter) {
  ksp_monitor_t ksp_results;
  const int32_t limit = niter.value_or(max_iter);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  const double* mult = coef.mult.data();
  double* x = x_fld.x();
  const std::size_t stride = static_cast<std::size_t>(n);
  double* p_last = p.data() + (batch - 1) * stride;
  double rtz1 = 1.0;

  double rtr = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    x[i] = 0.0;
    p_last[i] = 0.0;
    r[i] = f[i];
    rtr += r[i] * (r[i] * mult[i]);
  }
  // The residual norm, with the next r.z beside it when the preconditioner allows.
  const bool fused = pointwise_pc(pc);
  double rtz_next = 0.0;
  auto reduce_rtr = [&] {
    if (!fused) {
      MPI_Allreduce(MPI_IN_PLACE, &rtr, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
      return;
    }
    pc->solve(z.data(), r.data(), n);
    double sums[2] = {rtr, local_rtz(r.data(), mult, z.data(), n)};
    MPI_Allreduce(MPI_IN_PLACE, sums, 2, MPI_DOUBLE, MPI_SUM, vork_comm);
    rtr = sums[0];
    rtz_next = sums[1];
  };
  reduce_rtr();
  double rnorm = std::sqrt(rtr) * norm_fac;
  if (start_residual(ksp_results, rnorm)) return ksp_results;

  int32_t p_prev = batch - 1, p_cur = 0;
  monitor_start("CG");
  int32_t iter = 1;
  for (; iter <= limit; ++iter) {
    const double rtz2 = rtz1;
    if (fused) {
      rtz1 = rtz_next;
    } else {
      pc->solve(z.data(), r.data(), n);
      rtz1 = glsc3(r.data(), mult, z.data(), n);
    }
    const double beta = iter == 1 ? 0.0 : rtz1 / rtz2;

    double* pc_col = p.data() + p_cur * stride;
    const double* pp_col = p.data() + p_prev * stride;
    for (int32_t i = 0; i < n; ++i) pc_col[i] = pp_col[i] * beta + z[i];

    apply_operator(Ax, w.data(), pc_col, coef, x_fld, gs_h, blst, n);

    const double pap = glsc3(w.data(), mult, pc_col, n);
    alpha[p_cur] = rtz1 / pap;

    const double a = alpha[p_cur];
    rtr = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      r[i] = r[i] - w[i] * a;
      rtr += r[i] * r[i] * mult[i];
    }
    reduce_rtr();
    rnorm = std::sqrt(rtr) * norm_fac;
    monitor_iter(iter, rnorm);

    if (p_cur == batch - 1 || rnorm < abs_tol || iter == limit) {
      cg_batch_update(x, p.data(), alpha.data(), p_cur + 1, n);
      p_prev = p_cur;
      p_cur = 0;
      if (rnorm < abs_tol) break;
    } else {
      p_prev = p_cur;
      ++p_cur;
    }
  }
  monitor_stop();

  finish(ksp_results, iter, rnorm);
  return ksp_results;
}

}  // namespace vork
