/*
 * Improves x with a recurrence whose weights come only from theta and delta, the bounds power()
 * leaves behind. solve() calls power() first while recompute_bounds is set, then smooths a
 * residual and adds a correction d in each step. Both go through cheby_smooth, so the bounds
 * describe the smoothed operator, not A alone. They also share d, w and r, which init() must have
 * sized for n; power() overwrites all three, so it has to run before solve() fills them.
 */
#include "krylov/bcknd/cpu/cheby.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>

#include "bc/bc_list.hpp"
#include "comm/comm.hpp"
#include "common/rng.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "math/math.hpp"
#include "math/schwarz.hpp"
#include "sem/coef.hpp"

namespace vork {

void cheby_t::init(int32_t n, int32_t max_iter_, pc_t* pc_, std::optional<double> rel_tol_,
                   std::optional<double> abs_tol_, std::optional<bool> monitor_) {
  free();
  const std::size_t nn = static_cast<std::size_t>(std::max(n, 0));
  d.assign(nn, 0.0);
  w.assign(nn, 0.0);
  r.assign(nn, 0.0);
  if (pc_ != nullptr) pc = pc_;
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
}

void cheby_t::free() {
  krylov_free();
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  for (auto* a : {&d, &w, &r}) aligned_vector<double>().swap(*a);
}

void cheby_power_start(double* d, int32_t n) {
  // A stream restarted on every rank would repeat rank by rank: on partitions that are
  // translates of each other the start vector then lacks every mode that differs between
  // them, and the estimate falls far below the largest eigenvalue.
  int64_t mine = n, before = 0;
  MPI_Exscan(&mine, &before, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  if (pe_rank == 0) before = 0;  // Exscan leaves rank 0's result undefined
  const rng_fixed_seed_scope fixed(3901);
  // Skips the draws of the lower ranks: with 4, 5 and 6 entries on three ranks, before is 0, 4 and
  // 9.
  rng.discard(before);
  for (int32_t i = 0; i < n; ++i) d[i] = 10.0 + rng.uniform01();
}

void cheby_smooth(schwarz_t* schwarz, pc_t* pc, double* out, double* in, int32_t n) {
  if (schwarz != nullptr)
    schwarz->compute(out, in);
  else
    pc->solve(out, in, n);
}

void cheby_t::power(const ax_t& Ax, const field_t& x, int32_t n, const coef_t& coef,
                    bc_list_t& blst, gs_t& gs_h) {
  const double* mult = coef.mult.data();
  cheby_power_start(d.data(), n);
  // Copies of a shared point drew different values; the sum makes them agree before the boundary
  // conditions are applied.
  gs_h.op_vector(d.data(), n, 1);
  blst.apply_scalar_array(d.data(), n);
  for (int32_t it = 0; it < power_iterations; ++it) {
    apply_operator(Ax, w.data(), d.data(), coef, x, gs_h, blst, n);
    cheby_smooth(schwarz, pc, r.data(), w.data(), n);
    copy(w.data(), r.data(), n);
    const double s = glsc3(w.data(), mult, w.data(), n);
    // Scaling to unit weighted norm keeps d from growing or shrinking geometrically over the
    // iterations.
    cmult2(d.data(), w.data(), 1.0 / std::sqrt(s), n);
    blst.apply_scalar_array(d.data(), n);
  }
  apply_operator(Ax, w.data(), d.data(), coef, x, gs_h, blst, n);
  cheby_smooth(schwarz, pc, r.data(), w.data(), n);
  copy(w.data(), r.data(), n);
  const double lambda =
      glsc3(d.data(), mult, w.data(), n) / glsc3(d.data(), mult, d.data(), n);
  // For lambda = 3 the interval is 0.1 to 3.3, so theta = 1.7 and delta = 1.6.
  const double lam_max = boost * lambda;
  const double lam_min = lambda / lam_factor;
  theta = (lam_max + lam_min) / 2.0;
  delta = (lam_max - lam_min) / 2.0;
  recompute_bounds = false;
}

ksp_monitor_t cheby_t::solve(const ax_t& Ax, field_t& x_fld, const double* f, int32_t n,
                             const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                             std::optional<int32_t> niter) {
  if (recompute_bounds) power(Ax, x_fld, n, coef, blst, gs_h);
  const int32_t m = niter.value_or(max_iter);
  double* x = x_fld.x();

  if (zero_initial_guess) {
    copy(r.data(), f, n);
    // The flag serves one solve. x must really hold zeros then, because the corrections are added
    // to it.
    zero_initial_guess = false;
  } else {
    apply_operator(Ax, w.data(), x, coef, x_fld, gs_h, blst, n);
    sub3(r.data(), f, w.data(), n);
  }
  cheby_smooth(schwarz, pc, d.data(), r.data(), n);
  const double inv_theta = 1.0 / theta;
  for (int32_t i = 0; i < n; ++i) {
    d[i] = d[i] * inv_theta;
    x[i] = x[i] + d[i];
  }
  const double sigma = theta / delta;
  // With theta = 1.7 and delta = 1.6, sigma is 1.0625 and rho starts near 0.941; the next rho is
  // about 0.845.
  double rho = 1.0 / sigma;
  for (int32_t k = 2; k <= m; ++k) {
    const double rho_new = 1.0 / (2.0 * sigma - rho);
    const double alpha = rho_new * rho;
    const double beta = 2.0 * rho_new / delta;
    rho = rho_new;
    apply_operator(Ax, w.data(), x, coef, x_fld, gs_h, blst, n);
    sub3(r.data(), f, w.data(), n);
    // The result goes to w because d still holds the previous correction, needed below.
    cheby_smooth(schwarz, pc, w.data(), r.data(), n);
    for (int32_t i = 0; i < n; ++i) {
      d[i] = beta * w[i] + alpha * d[i];
      x[i] = x[i] + d[i];
    }
  }
  ksp_monitor_t res;
  // The step before the loop runs even for m = 0.
  res.iter = std::max(m, 1);
  return res;
}

}  // namespace vork
