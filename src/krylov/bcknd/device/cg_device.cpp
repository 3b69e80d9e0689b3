/*
 * Solves one scalar system with preconditioned conjugate gradients, keeping x, r, p, z and w on
 * the device. init must run before solve, because it allocates and maps the four work vectors and
 * creates the event. In each pass the preconditioner turns r into z, z and the old p give the new
 * p, and the operator result w gives the step that moves x and r. The preconditioner and the
 * operator take host addresses, while the vector updates and inner products take the device
 * addresses.
 */
#include "krylov/bcknd/device/cg_device.hpp"

#include <cmath>

#include "device/device.hpp"
#include "device/device_math.hpp"
#include "field/field.hpp"
#include "krylov/bcknd/device/ksp_device_work.hpp"
#include "sem/coef.hpp"

namespace vork {

void cg_device_t::init(int32_t n, int32_t max_iter_, pc_t* pc_, std::optional<double> rel_tol_,
                       std::optional<double> abs_tol_, std::optional<bool> monitor_) {
  free();
  for (auto* a : {&w, &r, &p, &z}) ksp_device_alloc(*a, n);
  device_map(z.data(), z_d, n);
  device_map(p.data(), p_d, n);
  device_map(r.data(), r_d, n);
  device_map(w.data(), w_d, n);
  // free has just cleared pc, so the argument is stored after it; with a null argument pc stays
  // null and must be set before solve calls through it.
  if (pc_ != nullptr) pc = pc_;
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
  device_event_create(gs_event, 2);
}

void cg_device_t::free() {
  krylov_free();
  ksp_device_release(w, w_d);
  ksp_device_release(r, r_d);
  ksp_device_release(p, p_d);
  ksp_device_release(z, z_d);
  pc = nullptr;
  ksp_device_event_release(gs_event);
}

ksp_monitor_t cg_device_t::solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                                 const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                                 std::optional<int32_t> niter) {
  // 1. A blank record; f's device copy first, so an unmapped f changes nothing.
  ksp_monitor_t res;
  void* f_d = device_get_ptr(f);
  // 2.
  const int32_t limit = niter.value_or(max_iter);
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  double rtz1 = 1.0;
  // 3. Always from x = 0.
  void* x_d = x.x_d();
  device_rzero(x_d, n);
  // beta is 0 in the first pass, but 0 times a NaN or infinity left by an earlier solve would
  // still spoil p, so p starts from zeros.
  device_rzero(p_d, n);
  device_copy(r_d, f_d, n);
  // 4.
  double rtr = device_glsc3(r_d, coef.mult_d, r_d, n);
  // With rtr = 16 and a volume of 4, norm_fac is 0.5 and rnorm is 4 * 0.5 = 2.
  double rnorm = std::sqrt(rtr) * norm_fac;
  // 5. Nothing to solve: converged at once, no monitor output.
  if (start_residual(res, rnorm)) return res;
  // 6.
  monitor_start("CG");
  // 7.
  int32_t iter = 1;
  for (; iter <= limit; ++iter) {
    pc->solve(z.data(), r.data(), n);                                   // 7.1
    const double rtz2 = rtz1;                                           // 7.2
    rtz1 = device_glsc3(r_d, coef.mult_d, z_d, n);
    const double beta = iter == 1 ? 0.0 : rtz1 / rtz2;
    device_add2s1(p_d, z_d, beta, n);                                   // 7.3
    ksp_device_apply(Ax, w.data(), p.data(), coef, x, gs_h, blst, n, gs_event);  // 7.4-7.5
    const double pap = device_glsc3(w_d, coef.mult_d, p_d, n);          // 7.6
    const double alpha = rtz1 / pap;
    device_add2s2(x_d, p_d, alpha, n);                                  // 7.7
    device_add2s2(r_d, w_d, -alpha, n);
    rtr = device_glsc3(r_d, coef.mult_d, r_d, n);                       // 7.8
    rnorm = std::sqrt(rtr) * norm_fac;
    monitor_iter(iter, rnorm);                                          // 7.9
    if (rnorm < abs_tol) break;                                         // 7.10
  }
  monitor_stop();  // 8
  // 9. iter is limit + 1 after a full loop; the verdict compares with max_iter.
  finish(res, iterations_done(iter, limit), rnorm);
  return res;
}

}  // namespace vork
