/*
 * Solves a three-component system as one conjugate gradient problem, with the solution updates
 * deferred. Each pass writes its direction to slot p_cur of three column histories and its step
 * length to the same slot of alpha; a flush then adds the stored columns to the solutions. Until
 * then the solutions lag behind the residual. init must come first: it maps the history columns
 * and builds the device tables of column addresses that the flush takes. The kernel entries here
 * hold no device code and stop with an error, so a solve ends at the first one it reaches.
 */
#include "krylov/bcknd/device/fusedcg_cpld_device.hpp"

#include <mpi.h>

#include <cmath>

#include "bc/bc_list.hpp"
#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "device/device_math.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "krylov/bcknd/device/ksp_device_work.hpp"
#include "math/ax.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// The kernel of part2: its rank-local sum. There is no device to launch it on.
[[noreturn]] double fusedcg_cpld_part2_kernel() { vork_error("No device backend configured"); }

}  // namespace

void device_fusedcg_cpld_part1(void*, void*, void*, void*, void*, void*, void*, int32_t) {
  vork_error("No device backend configured");
}

void device_fusedcg_cpld_update_p(void*, void*, void*, void*, void*, void*, void*, void*, void*,
                                  double, int32_t) {
  vork_error("No device backend configured");
}

double device_fusedcg_cpld_part2(void*, void*, void*, void*, void*, void*, void*, void*, double,
                                 int32_t, int32_t) {
  double s = fusedcg_cpld_part2_kernel();
  if (pe_size > 1) MPI_Allreduce(MPI_IN_PLACE, &s, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  return s;
}

void device_fusedcg_cpld_update_x(void*, void*, void*, void*, void*, void*, void*, int32_t,
                                  int32_t) {
  vork_error("No device backend configured");
}

void fusedcg_cpld_device_t::init(int32_t n, int32_t max_iter_, pc_t* pc_,
                                 std::optional<double> rel_tol_,
                                 std::optional<double> abs_tol_,
                                 std::optional<bool> monitor_) {
  free();
  for (auto* a : {&w, &r, &z})
    for (auto& c : *a) ksp_device_alloc(c, n);
  ksp_device_alloc(tmp, n);
  // The product is taken in 64 bits: n * 10 passes the 32-bit limit once n exceeds 214748364.
  for (auto& c : p) ksp_device_alloc(c, static_cast<int64_t>(n) * history);
  for (auto& t : p_d) t.fill(nullptr);
  ksp_device_alloc(alpha, history);
  if (pc_ != nullptr) pc = pc_;
  for (auto [a, a_d] : {std::pair{&w, &w_d}, {&r, &r_d}, {&z, &z_d}})
    for (int k = 0; k < 3; ++k) device_map((*a)[k].data(), (*a_d)[k], n);
  device_map(tmp.data(), tmp_d, n);
  device_map(alpha.data(), alpha_d, history);
  for (int k = 0; k < 3; ++k) ksp_device_map_columns(p[k], p_d[k].data(), history, n);
  // The tables hold the columns' device addresses, so they can be copied only once every column is
  // mapped.
  for (int k = 0; k < 3; ++k) ksp_device_table_to_device(p_d_d[k], p_d[k].data(), history);
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
  for (void*& e : gs_event) device_event_create(e, 2);
}

void fusedcg_cpld_device_t::free() {
  krylov_free();
  for (auto [a, a_d] : {std::pair{&w, &w_d}, {&r, &r_d}, {&z, &z_d}})
    for (int k = 0; k < 3; ++k) ksp_device_release((*a)[k], (*a_d)[k]);
  ksp_device_release(tmp, tmp_d);
  ksp_device_release(alpha, alpha_d);
  for (int k = 0; k < 3; ++k) ksp_device_release_columns(p[k], p_d[k].data(), history);
  for (void*& t : p_d_d)
    if (t != nullptr) device_free(t);
  pc = nullptr;
  for (void*& e : gs_event) ksp_device_event_release(e);
}

ksp_monitor_t fusedcg_cpld_device_t::solve(const ax_t&, field_t&, const double*, int32_t,
                                           const coef_t&, bc_list_t&, gs_t&,
                                           std::optional<int32_t>) {
  vork_error("The cpldcg solver is only defined for coupled solves");
}

std::array<ksp_monitor_t, 3> fusedcg_cpld_device_t::solve_coupled(
    const ax_t& Ax, field_t& x, field_t& y, field_t& zf, const double* fx, const double* fy,
    const double* fz, int32_t n, const coef_t& coef, bc_list_t& blstx, bc_list_t& blsty,
    bc_list_t& blstz, gs_t& gs_h, std::optional<int32_t> niter) {
  // 1. Blank records, the right-hand sides' device copies, the limit; positions from 0, the
  // previous direction starting in the last column.
  ksp_monitor_t res;
  void* const f_d[3] = {device_get_ptr(fx), device_get_ptr(fy), device_get_ptr(fz)};
  const int32_t limit = niter.value_or(default_limit);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  double rtz1 = 1.0;
  int32_t p_prev = history - 1;
  int32_t p_cur = 0;
  // 2. Zero solutions, a zero previous direction, r = f.
  void* const x_d[3] = {x.x_d(), y.x_d(), zf.x_d()};
  for (void* a : x_d) device_rzero(a, n);
  // Only the last column is cleared, because it is the one the first update reads as the previous
  // direction; its factor beta is 0 then, but 0 times a leftover NaN would still be NaN.
  for (int k = 0; k < 3; ++k) device_rzero(p_d[k][p_prev], n);
  for (int k = 0; k < 3; ++k) device_copy(r_d[k], f_d[k], n);
  // 3. One pointwise three-component product, then one weighted sum.
  const auto dot3 = [&](void* a1, void* a2, void* a3, void* b1, void* b2, void* b3) {
    // tmp is overwritten by each call, so its sum is taken at once. A point with a = b = (1, 2, 3)
    // stores 1 + 4 + 9 = 14, and a mult of 0.5 makes it count as 7.
    device_fusedcg_cpld_part1(a1, a2, a3, b1, b2, b3, tmp_d, n);
    return device_glsc2(tmp_d, coef.mult_d, n);
  };
  double rtr = dot3(r_d[0], r_d[1], r_d[2], r_d[0], r_d[1], r_d[2]);
  double rnorm = std::sqrt(rtr) * norm_fac;
  // 4-5. The same start in all three records, iteration count 0 in each (not 0, -1, -1);
  // nothing to solve returns at once.
  if (start_residual(res, rnorm)) return {res, res, res};
  // 6.
  monitor_start("fcpldCG");
  // 7.
  int32_t iter = 1;
  // A limit of 0 skips the loop: the solutions stay zero and the start residual goes to finish.
  for (; iter <= limit; ++iter) {
    for (int k = 0; k < 3; ++k) pc->solve(z[k].data(), r[k].data(), n);  // 7.1
    const double rtz2 = rtz1;                                             // 7.2
    rtz1 = dot3(z_d[0], z_d[1], z_d[2], r_d[0], r_d[1], r_d[2]);
    const double beta = iter == 1 ? 0.0 : rtz1 / rtz2;
    device_fusedcg_cpld_update_p(p_d[0][p_cur], p_d[1][p_cur], p_d[2][p_cur], z_d[0],  // 7.3
                                 z_d[1], z_d[2], p_d[0][p_prev], p_d[1][p_prev],
                                 p_d[2][p_prev], beta, n);
    // Slot 3 with n = 1000 starts at value 3000; p_cur is widened first so that the product cannot
    // overflow 32 bits. The operator takes this host address, while the kernels take the p_d entry
    // of the same slot.
    const std::size_t off = static_cast<std::size_t>(p_cur) * n;  // 7.4
    Ax.compute_vector(w[0].data(), w[1].data(), w[2].data(), p[0].data() + off,
                      p[1].data() + off, p[2].data() + off, coef, *x.msh(), *x.Xh());
    // 7.5 Rotate, sum, wait; the boundary conditions act before the rotation back.
    rotate_cyc_d(w_d[0], w_d[1], w_d[2], 1, coef);
    gs_h.op_vector3(w[0].data(), w[1].data(), w[2].data(), n, GS_OP_ADD, gs_event[0]);
    // The boundary conditions change the same w, so the sum has to be complete before they start.
    device_event_sync(gs_event[0]);
    blstx.apply_scalar_array(w[0].data(), n);
    blsty.apply_scalar_array(w[1].data(), n);
    blstz.apply_scalar_array(w[2].data(), n);
    rotate_cyc_d(w_d[0], w_d[1], w_d[2], 0, coef);
    const double pap = dot3(w_d[0], w_d[1], w_d[2], p_d[0][p_cur], p_d[1][p_cur],  // 7.6
                            p_d[2][p_cur]);
    // Only the host entry is set here; part2 is handed the device table, the value and the slot as
    // well, and the flush takes its step lengths from the device table.
    alpha[p_cur] = rtz1 / pap;
    rtr = device_fusedcg_cpld_part2(r_d[0], r_d[1], r_d[2], coef.mult_d, w_d[0], w_d[1],  // 7.7
                                    w_d[2], alpha_d, alpha[p_cur], p_cur, n);
    rnorm = std::sqrt(rtr) * norm_fac;  // 7.8
    monitor_iter(iter, rnorm);
    // 7.9 Flush after the residual update, so x holds every direction with a step length.
    const bool flush = p_cur == history - 1 || rnorm < abs_tol || iter == limit;
    // p_cur counts from 0, so the number of columns is one more: slot 2 means three columns, 0 to
    // 2. The iter == limit case covers a last batch that is neither full nor converged.
    if (flush)
      device_fusedcg_cpld_update_x(x_d[0], x_d[1], x_d[2], p_d_d[0], p_d_d[1], p_d_d[2],
                                   alpha_d, p_cur + 1, n);
    // The slots move only now, because the flush still needs p_cur.
    ksp_device_next_slot(p_cur, p_prev, flush);
    if (rnorm < abs_tol) break;  // a converged residual always flushed
  }
  monitor_stop();  // 8
  // 9. One verdict for all three records.
  finish(res, iterations_done(iter, limit), rnorm);
  return {res, res, res};
}

}  // namespace vork
