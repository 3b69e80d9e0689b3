/*
 * Runs conjugate gradient iterations whose recurrences keep the residual vectors current while x
 * and p lag behind by up to a batch. Each pass reduces the sums left by the pass before while the
 * preconditioner and operator work, tests the norm, sets the slot's alpha and beta and calls the
 * fused kernel, which writes the sums for the next pass. The indices p_cur, p_prev and u_prev tie
 * slots to history columns and have to move together.
 */
#include "krylov/bcknd/device/pipecg_device.hpp"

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

void device_pipecg_vecops(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                          double, double, void*, double*, int32_t) {
  vork_error("No device backend configured");
}

void device_cg_update_xp(void*, void*, void*, void*, void*, int32_t, int32_t, int32_t) {
  vork_error("No device backend configured");
}

void pipecg_device_t::init(int32_t n, int32_t max_iter_, pc_t* pc_,
                           std::optional<double> rel_tol_, std::optional<double> abs_tol_,
                           std::optional<bool> monitor_) {
  free();
  for (auto* a : {&p, &q, &r, &s}) ksp_device_alloc(*a, n);
  ksp_device_alloc(u, static_cast<int64_t>(n) * columns);
  u_d.fill(nullptr);
  for (auto* a : {&w, &z, &mw, &amw}) ksp_device_alloc(*a, n);
  ksp_device_alloc(alpha, batch);
  ksp_device_alloc(beta, batch);
  if (pc_ != nullptr) pc = pc_;
  for (auto [a, a_d] : {std::pair{&p, &p_d}, {&q, &q_d}, {&r, &r_d}, {&s, &s_d}, {&w, &w_d},
                        {&z, &z_d}, {&mw, &mw_d}, {&amw, &amw_d}})
    device_map(a->data(), *a_d, n);
  device_map(alpha.data(), alpha_d, batch);
  device_map(beta.data(), beta_d, batch);
  ksp_device_map_columns(u, u_d.data(), columns, n);
  // Follows the column mapping, which fills in the addresses copied here.
  ksp_device_table_to_device(u_d_d, u_d.data(), columns);
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
  device_event_create(gs_event, 2);
}

void pipecg_device_t::free() {
  krylov_free();
  for (auto [a, a_d] : {std::pair{&p, &p_d}, {&q, &q_d}, {&r, &r_d}, {&s, &s_d}})
    ksp_device_release(*a, *a_d);
  ksp_device_release_columns(u, u_d.data(), columns);
  for (auto [a, a_d] : {std::pair{&w, &w_d}, {&z, &z_d}, {&mw, &mw_d}, {&amw, &amw_d},
                        {&alpha, &alpha_d}, {&beta, &beta_d}})
    ksp_device_release(*a, *a_d);
  if (u_d_d != nullptr) device_free(u_d_d);
  pc = nullptr;
  ksp_device_event_release(gs_event);
}

ksp_monitor_t pipecg_device_t::solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                                     const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                                     std::optional<int32_t> niter) {
  // 1. A blank record and f's device copy; positions from 0: the previous slot is the last
  // of a batch, the previous preconditioned residual the column before the batch.
  ksp_monitor_t res;
  void* f_d = device_get_ptr(f);
  const int32_t limit = niter.value_or(max_iter);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  int32_t p_prev = batch - 1;
  int32_t u_prev = columns - 1;
  int32_t p_cur = 0;
  // 2. Always from x = 0.
  void* x_d = x.x_d();
  for (void* a : {x_d, z_d, q_d, p_d, s_d}) device_rzero(a, n);
  device_copy(r_d, f_d, n);
  // 3. u_before = M^-1 r, w = A u_before.
  double* u_before = u.data() + static_cast<std::size_t>(columns - 1) * n;
  pc->solve(u_before, r.data(), n);
  ksp_device_apply(Ax, w.data(), u_before, coef, x, gs_h, blst, n, gs_event);
  // 4.
  double rtr = device_glsc3(r_d, coef.mult_d, r_d, n);
  double rnorm = std::sqrt(rtr) * norm_fac;
  // 5.
  if (start_residual(res, rnorm)) return res;
  // 6. The rank-local sums of the first reduction.
  double gamma1 = 0.0;
  std::array<double, 3> reduction{};
  // These sums stay local because the first pass of the loop reduces them; reducing them here as
  // well would count each rank's share more than once.
  reduction[0] = device_vlsc3(r_d, coef.mult_d, u_d[columns - 1], n);
  reduction[1] = device_vlsc3(w_d, coef.mult_d, u_d[columns - 1], n);
  reduction[2] = device_vlsc3(r_d, coef.mult_d, r_d, n);
  // 7.
  monitor_start("PipeCG");
  // 8.
  int32_t iter = 1;
  for (; iter <= limit; ++iter) {
    // 8.1-8.3 The reduction runs while M and A are applied.
    MPI_Request request;
    MPI_Iallreduce(MPI_IN_PLACE, reduction.data(), 3, MPI_DOUBLE, MPI_SUM, vork_comm, &request);
    pc->solve(mw.data(), w.data(), n);
    ksp_device_apply(Ax, amw.data(), mw.data(), coef, x, gs_h, blst, n, gs_event);
    // The buffer of a non-blocking reduction may not be touched until this wait returns, so the
    // sums are read only below it.
    MPI_Wait(&request, MPI_STATUS_IGNORE);
    // 8.4
    const double gamma2 = gamma1;
    gamma1 = reduction[0];
    const double delta = reduction[1];
    rtr = reduction[2];
    rnorm = std::sqrt(rtr) * norm_fac;
    // 8.5 Leave before any update of this iteration.
    monitor_iter(iter, rnorm);
    // Slot p_cur is still unfilled here, so the update after the loop covers slots 0 to p_cur - 1,
    // the finished iterations.
    if (rnorm < abs_tol) break;
    // 8.6
    if (iter > 1) {
      beta[p_cur] = gamma1 / gamma2;
      // In slot 0 of a later batch p_prev is 9, so this reads the last step length of the batch
      // before, which is still in the host array. With gamma1 = 2, gamma2 = 4, delta = 3 and a
      // previous step length of 1, beta is 0.5 and alpha is 2 / (3 - 1) = 1.
      alpha[p_cur] = gamma1 / (delta - beta[p_cur] * gamma1 / alpha[p_prev]);
    } else {
      // A zero factor drops the history, so the recurrences start from the current vectors and no
      // previous step length is needed.
      beta[p_cur] = 0.0;
      alpha[p_cur] = gamma1 / delta;
    }
    // 8.7
    device_pipecg_vecops(p_d, q_d, r_d, s_d, u_d[u_prev], u_d[p_cur], w_d, z_d, amw_d, mw_d,
                         alpha[p_cur], beta[p_cur], coef.mult_d, reduction.data(), n);
    // 8.8 A full batch goes into x.
    if (p_cur == batch - 1) {
      // The step lengths and factors were computed on the host, while the kernel below reads them
      // on the device.
      device_memcpy(alpha.data(), alpha_d, batch, HOST_TO_DEVICE, false);
      device_memcpy(beta.data(), beta_d, batch, HOST_TO_DEVICE, false);
      device_cg_update_xp(x_d, p_d, u_d_d, alpha_d, beta_d, batch, batch, n);
      p_prev = batch - 1;
      // The update kernel has copied the newest preconditioned residual from column 9 to column
      // 10, so slot 0 can overwrite column 0 and still find its predecessor.
      u_prev = columns - 1;
      p_cur = 0;
    } else {
      u_prev = p_cur;
      p_prev = p_cur;
      p_cur = p_cur + 1;
    }
  }
  // 9. The slots of the unfinished batch.
  if (p_cur > 0) {
    // Only filled slots count: 14 finished iterations leave 4 for this call after one full batch,
    // while 20 leave none and skip it.
    device_memcpy(alpha.data(), alpha_d, p_cur, HOST_TO_DEVICE, false);
    device_memcpy(beta.data(), beta_d, p_cur, HOST_TO_DEVICE, false);
    device_cg_update_xp(x_d, p_d, u_d_d, alpha_d, beta_d, p_cur, batch, n);
  }
  monitor_stop();  // 10
  // 11.
  finish(res, iterations_done(iter, limit), rnorm);
  return res;
}

}  // namespace vork
