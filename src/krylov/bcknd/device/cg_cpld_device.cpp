/*
 * Runs preconditioned conjugate gradients on three fields as one system, with the vectors on the
 * device. The components share one alpha, one beta and one residual norm because each inner
 * product sums over all three, while the preconditioner and the boundary conditions act per
 * component. init has to allocate and map the work arrays before solve_coupled, which passes host
 * addresses to some calls and the mapped _d pointers to others for the same vectors.
 */
#include "krylov/bcknd/device/cg_cpld_device.hpp"

#include <cmath>

#include "bc/bc_list.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "device/device_math.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "krylov/bcknd/device/ksp_device_work.hpp"
#include "math/ax.hpp"
#include "math/mathops.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"

namespace vork {

void cg_cpld_device_t::init(int32_t n, int32_t max_iter_, pc_t* pc_,
                            std::optional<double> rel_tol_, std::optional<double> abs_tol_,
                            std::optional<bool> monitor_) {
  // Drops the arrays and the event of an earlier init, so the solver can be set up again with
  // another n.
  free();
  for (auto* a : {&w, &r, &p, &z})
    for (auto& c : *a) ksp_device_alloc(c, n);
  ksp_device_alloc(tmp, n);
  // Mapping ties each host array to its device pointer, so it must follow the allocation that
  // fixes the host address.
  device_map(tmp.data(), tmp_d, n);
  for (int k = 0; k < 3; ++k) device_map(z[k].data(), z_d[k], n);
  for (int k = 0; k < 3; ++k) device_map(p[k].data(), p_d[k], n);
  for (int k = 0; k < 3; ++k) device_map(r[k].data(), r_d[k], n);
  for (int k = 0; k < 3; ++k) device_map(w[k].data(), w_d[k], n);
  if (pc_ != nullptr) pc = pc_;
  krylov_init(max_iter_, rel_tol_, abs_tol_, nullptr, monitor_);
  device_event_create(gs_event, 2);
}

void cg_cpld_device_t::free() {
  krylov_free();
  // Each host array is released together with its own device pointer, component by component.
  for (auto [a, a_d] : {std::pair{&w, &w_d}, {&r, &r_d}, {&p, &p_d}, {&z, &z_d}})
    for (int k = 0; k < 3; ++k) ksp_device_release((*a)[k], (*a_d)[k]);
  ksp_device_release(tmp, tmp_d);
  pc = nullptr;
  ksp_device_event_release(gs_event);
}

// The single-field overload ignores its arguments and only raises the error; solve_coupled does
// the work.
ksp_monitor_t cg_cpld_device_t::solve(const ax_t&, field_t&, const double*, int32_t,
                                      const coef_t&, bc_list_t&, gs_t&, std::optional<int32_t>) {
  vork_error("The cpldcg solver is only defined for coupled solves");
}

std::array<ksp_monitor_t, 3> cg_cpld_device_t::solve_coupled(
    const ax_t& Ax, field_t& x, field_t& y, field_t& zf, const double* fx, const double* fy,
    const double* fz, int32_t n, const coef_t& coef, bc_list_t& blstx, bc_list_t& blsty,
    bc_list_t& blstz, gs_t& gs_h, std::optional<int32_t> niter) {
  // 1. Blank records; the right-hand sides' device copies first.
  ksp_monitor_t res;
  // The right-hand sides are looked up by host address, so they must already have device copies.
  void* const f_d[3] = {device_get_ptr(fx), device_get_ptr(fy), device_get_ptr(fz)};
  // 2.
  const int32_t limit = niter.value_or(max_iter);
  // Makes the norm a volume average: a weighted sum of 8 on a volume of 2 gives sqrt(8) / sqrt(2)
  // = 2.
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  // Placeholder for the first rtz2; beta is forced to 0 in iteration 1, so it never enters the
  // result.
  double rtz1 = 1.0;
  // 3. Always from zero solutions.
  void* const x_d[3] = {x.x_d(), y.x_d(), zf.x_d()};
  for (void* a : x_d) device_rzero(a, n);
  for (void* a : p_d) device_rzero(a, n);
  for (void* a : z_d) device_rzero(a, n);
  // With x = 0 the residual equals f, which saves an operator application.
  for (int k = 0; k < 3; ++k) device_copy(r_d[k], f_d[k], n);
  // 4. One pointwise product of the three components, then one weighted sum.
  const auto dot3 = [&](const std::array<void*, 3>& a, const std::array<void*, 3>& b) {
    // tmp_d is overwritten by each inner product, so nothing may be kept in it between calls. The
    // multiplicity weight makes the copies of a shared point count once in total.
    device_vdot3(tmp_d, a[0], a[1], a[2], b[0], b[1], b[2], n);
    return device_glsc2(tmp_d, coef.mult_d, n);
  };
  double rtr = dot3(r_d, r_d);
  double rnorm = std::sqrt(rtr) * norm_fac;
  // 5-6. The same start in all three records; nothing to solve returns at once.
  if (start_residual(res, rnorm)) return {res, res, res};
  // 7.
  monitor_start("device_cpldCG");
  // 8.
  int32_t iter = 1;
  // A break leaves iter at the converged iteration, a full run at limit + 1, for example 101 for a
  // limit of 100; iterations_done receives both values for that reason.
  for (; iter <= limit; ++iter) {
    for (int k = 0; k < 3; ++k) pc->solve(z[k].data(), r[k].data(), n);  // 8.1
    const double rtz2 = rtz1;                                             // 8.2
    rtz1 = dot3(z_d, r_d);
    // If r.z falls from 8 to 2, beta is 0.25. In iteration 1 the direction is z alone.
    const double beta = iter == 1 ? 0.0 : rtz1 / rtz2;
    for (int k = 0; k < 3; ++k) device_add2s1(p_d[k], z_d[k], beta, n);  // 8.3
    Ax.compute_vector(w[0].data(), w[1].data(), w[2].data(), p[0].data(), p[1].data(),  // 8.4
                      p[2].data(), coef, *x.msh(), *x.Xh());
    // 8.5 Rotate, sum, wait, rotate back; the boundary conditions act after the rotation.
    rotate_cyc_d(w_d[0], w_d[1], w_d[2], 1, coef);
    gs_h.op_vector3(w[0].data(), w[1].data(), w[2].data(), n, GS_OP_ADD, gs_event);
    // The summed values must have arrived before the components are rotated back and constrained.
    device_event_sync(gs_event);
    rotate_cyc_d(w_d[0], w_d[1], w_d[2], 0, coef);
    blstx.apply_scalar_array(w[0].data(), n);
    blsty.apply_scalar_array(w[1].data(), n);
    blstz.apply_scalar_array(w[2].data(), n);
    // Taken after the boundary conditions, so alpha is based on the same constrained w that
    // updates r.
    const double pap = dot3(w_d, p_d);  // 8.6
    const double alpha = rtz1 / pap;
    // 8.7 The three components in one call each; 3 is the number of components.
    device_opadd2cm(x_d[0], x_d[1], x_d[2], p_d[0], p_d[1], p_d[2], alpha, n, 3);
    // r follows the recurrence r - alpha w and is not recomputed from f, so rnorm is the
    // recurrence's estimate.
    device_opadd2cm(r_d[0], r_d[1], r_d[2], w_d[0], w_d[1], w_d[2], -alpha, n, 3);
    rtr = dot3(r_d, r_d);  // 8.8
    rnorm = std::sqrt(rtr) * norm_fac;
    monitor_iter(iter, rnorm);   // 8.9
    // Only abs_tol ends the loop early, and a norm exactly equal to it continues.
    if (rnorm < abs_tol) break;  // 8.10
  }
  monitor_stop();  // 9
  // 10. One verdict for all three records.
  finish(res, iterations_done(iter, limit), rnorm);
  return {res, res, res};
}

}  // namespace vork
