/*
 * Solves one scalar system by conjugate gradients, storing directions in a history of columns
 * instead of adding each to x at once. A pass fills column p_cur from z and column p_prev, applies
 * the operator to it, then hands the residual update and its norm to part2. x receives the stored
 * columns in batches, so between flushes it is behind r and is not the current iterate. init has
 * to run first to map the columns and build their device address table. The kernel entries here
 * stop with an error, so a solve ends at the first one it reaches.
 */
#include "krylov/bcknd/device/fusedcg_device.hpp"

#include <mpi.h>

#include <cmath>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "device/device_math.hpp"
#include "field/field.hpp"
#include "krylov/bcknd/device/ksp_device_work.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// The kernel of part2: its rank-local sum. There is no device to launch it on.
[[noreturn]] double fusedcg_part2_kernel() { vork_error("No device backend configured"); }

}  // namespace

void device_fusedcg_update_p(void*, void*, void*, double, int32_t) {
  vork_error("No device backend configured");
}

double device_fusedcg_part2(void*, void*, void*, void*, double, int32_t, int32_t) {
  double s = fusedcg_part2_kernel();
  if (pe_size > 1) MPI_Allreduce(MPI_IN_PLACE, &s, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  return s;
}

void device_fusedcg_update_x(void*, void*, void*, int32_t, int32_t) {
  vork_error("No device backend configured");
}

void fusedcg_device_t::init(int32_t n, int32_t max_iter_, pc_t* pc_,
                            std::optional<double> rel_tol_, std::optional<double> abs_tol_,
                            std::optional<bool> monitor_) {
  free();
  for (auto* a : {&w, &r, &z}) ksp_device_alloc(*a, n);
  // Columns lie one after another, column j at j * n; n is widened first because n * history can
  // exceed 32 bits.
  ksp_device_alloc(p, static_cast<int64_t>(n) * history);
  p_d.fill(nullptr);
  ksp_device_alloc(alpha, history);
  if (pc_ != nullptr) pc = pc_;
  device_map(w.data(), w_d, n);
  device_map(r.data(), r_d, n);
  device_map(z.data(), z_d, n);
  device_map(alpha.data(), alpha_d, history);
  ksp_device_map_columns(p, p_d.data(), history, n);
  // The table is a copy of the addresses in p_d, so it has to follow the mapping of the columns.
  ksp_device_table_to_device(p_d_d, p_d.data(), history);
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
  device_event_create(gs_event, 2);
}

void fusedcg_device_t::free() {
  krylov_free();
  ksp_device_release(w, w_d);
  ksp_device_release(r, r_d);
  ksp_device_release(z, z_d);
  ksp_device_release(alpha, alpha_d);
  ksp_device_release_columns(p, p_d.data(), history);
  if (p_d_d != nullptr) device_free(p_d_d);
  pc = nullptr;
  ksp_device_event_release(gs_event);
}

ksp_monitor_t fusedcg_device_t::solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                                      std::optional<int32_t> niter) {
  // 1. A blank record; f's device copy first, so an unmapped f changes nothing.
  ksp_monitor_t res;
  void* f_d = device_get_ptr(f);
  // 2. Positions from 0: the previous direction starts in the last column.
  const int32_t limit = niter.value_or(default_limit);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  double rtz1 = 1.0;
  int32_t p_prev = history - 1;
  int32_t p_cur = 0;
  // 3. x = 0 and a zero previous direction for the first update.
  void* x_d = x.x_d();
  device_rzero(x_d, n);
  // The first pass reads this column as the previous direction; a NaN left there by an earlier
  // solve would survive the factor 0.
  device_rzero(p_d[p_prev], n);
  device_copy(r_d, f_d, n);
  // 4.
  double rtr = device_glsc3(r_d, coef.mult_d, r_d, n);
  double rnorm = std::sqrt(rtr) * norm_fac;
  // 5.
  if (start_residual(res, rnorm)) return res;
  // 6.
  monitor_start("FusedCG");
  // 7.
  int32_t iter = 1;
  for (; iter <= limit; ++iter) {
    pc->solve(z.data(), r.data(), n);                                   // 7.1
    const double rtz2 = rtz1;                                           // 7.2
    rtz1 = device_glsc3(r_d, coef.mult_d, z_d, n);
    // The starting value 1 of rtz1 never enters beta, since the first pass takes 0; later, a fall
    // from 8 to 2 gives 0.25.
    const double beta = iter == 1 ? 0.0 : rtz1 / rtz2;
    // The new direction gets its own column, because the previous one may still be waiting for its
    // flush.
    device_fusedcg_update_p(p_d[p_cur], z_d, p_d[p_prev], beta, n);     // 7.3
    double* pc_col = p.data() + static_cast<std::size_t>(p_cur) * n;    // 7.4-7.5
    ksp_device_apply(Ax, w.data(), pc_col, coef, x, gs_h, blst, n, gs_event);
    const double pap = device_glsc3(w_d, coef.mult_d, p_d[p_cur], n);   // 7.6
    alpha[p_cur] = rtz1 / pap;
    rtr = device_fusedcg_part2(r_d, coef.mult_d, w_d, alpha_d, alpha[p_cur], p_cur, n);  // 7.7
    rnorm = std::sqrt(rtr) * norm_fac;                                  // 7.8
    monitor_iter(iter, rnorm);
    // 7.9 Flush after the residual update, so x holds every direction with a step length.
    const bool flush = p_cur == history - 1 || rnorm < abs_tol || iter == limit;
    // x takes columns 0 to p_cur, so ten are added at p_cur = 9 and three at p_cur = 2.
    if (flush) device_fusedcg_update_x(x_d, p_d_d, alpha_d, p_cur + 1, n);
    ksp_device_next_slot(p_cur, p_prev, flush);
    if (rnorm < abs_tol) break;  // a converged residual always flushed
  }
  monitor_stop();  // 8
  // 9.
  finish(res, iterations_done(iter, limit), rnorm);
  return res;
}

}  // namespace vork
