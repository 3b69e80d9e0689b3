/*
 * Runs a fixed number of Chebyshev steps for one field, with no inner product and no stopping test
 * in the stepping loop. The first solve runs a power iteration that estimates the largest
 * eigenvalue of the smoothed operator and stores the interval centre theta and half-width delta;
 * later solves reuse them until recompute_bounds is set again. Each step forms a residual, smooths
 * it and blends it into the correction d, which is added to x. Both phases use d, w and r as
 * scratch.
 */
#include "krylov/bcknd/device/cheby_device.hpp"

#include <algorithm>
#include <cmath>

#include "bc/bc_list.hpp"
#include "common/rng.hpp"
#include "device/device.hpp"
#include "device/device_math.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "krylov/bcknd/cpu/cheby.hpp"
#include "math/ax.hpp"
#include "math/schwarz.hpp"
#include "sem/coef.hpp"

namespace vork {

void cheby_device_part1(void* d_d, void* x_d, double c, int32_t n) {
  device_cmult(d_d, c, n);
  device_add2(x_d, d_d, n);
}

void cheby_device_part2(void* d_d, void* w_d, void* x_d, double a, double b, int32_t n) {
  device_cmult(d_d, a, n);
  device_add2s2(d_d, w_d, b, n);
  device_add2(x_d, d_d, n);
}

void cheby_device_t::init(int32_t n, int32_t max_iter_, pc_t* pc_,
                          std::optional<double> rel_tol_, std::optional<double> abs_tol_,
                          std::optional<bool> monitor_) {
  free();
  const std::size_t nn = static_cast<std::size_t>(std::max(n, 0));
  d.assign(nn, 0.0);
  w.assign(nn, 0.0);
  r.assign(nn, 0.0);
  device_map(d.data(), d_d, n);
  device_map(w.data(), w_d, n);
  device_map(r.data(), r_d, n);
  if (pc_ != nullptr) pc = pc_;
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
  device_event_create(gs_event, 2);
}

void cheby_device_t::free() {
  krylov_free();
  for (auto [a, a_d] : {std::pair{&d, &d_d}, {&w, &w_d}, {&r, &r_d}}) {
    if (a->empty()) continue;
    if (*a_d != nullptr) device_unmap(a->data(), *a_d);
    aligned_vector<double>().swap(*a);
  }
  pc = nullptr;
  if (gs_event != nullptr) {
    device_event_destroy(gs_event);
    gs_event = nullptr;
  }
}

void cheby_device_t::product(const ax_t& Ax, double* y, const double* u, const coef_t& coef,
                             const field_t& x, gs_t& gs_h, bc_list_t& blst, int32_t n) {
  Ax.compute(y, u, coef, *x.msh(), *x.Xh());
  gs_h.op_vector(y, n, 1, gs_event);
  blst.apply_scalar_array(y, n);
}

void cheby_device_t::power(const ax_t& Ax, const field_t& x, int32_t n, const coef_t& coef,
                           bc_list_t& blst, gs_t& gs_h) {
  {
    const rng_fixed_seed_scope fixed(3901);
    for (int32_t i = 0; i < n; ++i) d[i] = 10.0 + rng.uniform01();
    device_memcpy(d.data(), d_d, n, HOST_TO_DEVICE, true);
  }
  gs_h.op_vector(d.data(), n, 1, gs_event);
  blst.apply_scalar_array(d.data(), n);
  for (int32_t it = 0; it < power_iterations; ++it) {
    product(Ax, w.data(), d.data(), coef, x, gs_h, blst, n);
    // r is only scratch here: the smoothed product goes there and is copied back to w, so the
    // estimate covers the same smoothed operator that the solve steps with.
    cheby_smooth(schwarz, pc, r.data(), w.data(), n);
    device_copy(w_d, r_d, n);
    const double s = device_glsc3(w_d, coef.mult_d, w_d, n);
    device_cmult2(d_d, w_d, 1.0 / std::sqrt(s), n);
    blst.apply_scalar_array(d.data(), n);
  }
  product(Ax, w.data(), d.data(), coef, x, gs_h, blst, n);
  cheby_smooth(schwarz, pc, r.data(), w.data(), n);
  device_copy(w_d, r_d, n);
  // The quotient divides by d's own norm because the boundary conditions may have changed d after
  // it was scaled.
  const double lambda =
      device_glsc3(d_d, coef.mult_d, w_d, n) / device_glsc3(d_d, coef.mult_d, d_d, n);
  // For lambda = 30 the interval runs from 1 to 33, giving theta = 17 and delta = 16.
  const double lam_max = boost * lambda;
  const double lam_min = lambda / lam_factor;
  theta = (lam_max + lam_min) / 2.0;
  delta = (lam_max - lam_min) / 2.0;
  recompute_bounds = false;
}

ksp_monitor_t cheby_device_t::solve(const ax_t& Ax, field_t& x_fld, const double* f,
                                    int32_t n, const coef_t& coef, bc_list_t& blst,
                                    gs_t& gs_h, std::optional<int32_t> niter) {
  void* f_d = device_get_ptr(f);
  if (recompute_bounds) power(Ax, x_fld, n, coef, blst, gs_h);
  const int32_t m = niter.value_or(max_iter);
  void* x_d = x_fld.x_d();
  // The flag serves one solve and skips the product with x; x itself is not cleared, so the caller
  // must already have set it to zero.
  if (zero_initial_guess) {
    device_copy(r_d, f_d, n);
    zero_initial_guess = false;
  } else {
    product(Ax, w.data(), x_fld.x(), coef, x_fld, gs_h, blst, n);
    device_sub3(r_d, f_d, w_d, n);
  }
  cheby_smooth(schwarz, pc, d.data(), r.data(), n);
  cheby_device_part1(d_d, x_d, 1.0 / theta, n);
  const double sigma = theta / delta;
  double rho = 1.0 / sigma;
  for (int32_t k = 2; k <= m; ++k) {
    // With theta = 17 and delta = 16, sigma is 1.0625 and the first rho 0.941; k = 2 then gives
    // rho_new = 0.845, alpha = 0.795 and beta = 0.106.
    const double rho_new = 1.0 / (2.0 * sigma - rho);
    const double alpha = rho_new * rho;
    const double beta = 2.0 * rho_new / delta;
    rho = rho_new;
    product(Ax, w.data(), x_fld.x(), coef, x_fld, gs_h, blst, n);
    device_sub3(r_d, f_d, w_d, n);
    cheby_smooth(schwarz, pc, w.data(), r.data(), n);
    cheby_device_part2(d_d, w_d, x_d, alpha, beta, n);
  }
  ksp_monitor_t res;
  // The step before the loop always runs, so m = 0 still counts as 1, and m = 5 means that step
  // plus four passes.
  res.iter = std::max(m, 1);
  return res;
}

}  // namespace vork
