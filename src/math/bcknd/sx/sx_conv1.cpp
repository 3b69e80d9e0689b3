/*
 * Computes the convective derivative of u, the velocity dotted with its physical gradient, at each
 * point. Three sweeps first give the derivatives along r, s and t over the whole field, then a
 * single loop combines them with the metrics and the velocity into du. opr_sx_conv1 provides
 * matrices and metrics, and sx_conv1_kernel chooses between the table of fixed orders and the
 * run-time form. The result stays local to each element: conv1_sweeps does no summing over shared
 * points.
 */
#include <cstdint>

#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/sx/opr_sx.hpp"
#include "math/bcknd/sx/sx_sweeps.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

using namespace sx_detail;

namespace {

template <int N>
void conv1_sweeps(double* du, const double* u, const double* vx, const double* vy,
                  const double* vz, const double* dx, const double* dy, const double* dz,
                  const opr_metrics_t& m, const double* jacinv, int32_t nelv, int32_t lx) {
  // For lx <= 0 the size is 0: the sweeps return at once, the point loop does not run and du keeps
  // its contents.
  const int64_t size = cube(N > 0 ? N : lx) * nelv;
  // dudr, duds, dudt in that order; released dudt first.
  const auto dudr = scratch(size);
  const auto duds = scratch(size);
  // Three blocks are needed because the loop below reads the three derivatives of a point
  // together; none can be folded into du early.
  const auto dudt = scratch(size);
  sweep_r<N>(dudr.get(), u, dx, lx, nelv);
  sweep_s<N>(duds.get(), u, dy, lx, nelv);
  sweep_t<N>(dudt.get(), u, dz, lx, nelv);
  const double *const ur = dudr.get(), *const us = duds.get(), *const ut = dudt.get();
  // A copy of the pointers that no store through du can reach.
  const opr_metrics_t g = m;
  // This loop is free of N and of the element structure, since the sweeps have done the coupling
  // between points. It is also the first place where du is written, after the last read of u.
  for (int64_t p = 0; p < size; ++p) {
    // Chain rule for the x derivative, still without the Jacobian factor. The y and z derivatives
    // follow the same pattern with their own metrics.
    const double X = (g.drdx[p] * ur[p] + g.dsdx[p] * us[p]) + g.dtdx[p] * ut[p];
    const double Y = (g.drdy[p] * ur[p] + g.dsdy[p] * us[p]) + g.dtdy[p] * ut[p];
    const double Z = (g.drdz[p] * ur[p] + g.dsdz[p] * us[p]) + g.dtdz[p] * ut[p];
    // The inverse Jacobian is common to the three terms and is applied once. For X = 2, Y = 3, Z =
    // 4, velocity (1, 0, 2) and jacinv = 0.5 this gives 0.5 * (2 + 0 + 8) = 5.
    du[p] = jacinv[p] * ((vx[p] * X + vy[p] * Y) + vz[p] * Z);
  }
}

}  // namespace

template <int N>
void sx_conv1_lx(double* du, const double* u, const double* vx, const double* vy, const double* vz,
                 const double* dx, const double* dy, const double* dz, const opr_metrics_t& m,
                 const double* jacinv, int32_t nelv) {
  static_assert(N >= opr_min_order && N <= opr_max_order);
  conv1_sweeps<N>(du, u, vx, vy, vz, dx, dy, dz, m, jacinv, nelv, N);
}

void sx_conv1_lx(double* du, const double* u, const double* vx, const double* vy, const double* vz,
                 const double* dx, const double* dy, const double* dz, const opr_metrics_t& m,
                 const double* jacinv, int32_t nelv, int32_t lx) {
  conv1_sweeps<0>(du, u, vx, vy, vz, dx, dy, dz, m, jacinv, nelv, lx);
}

#define VORK_SX_CONV1_LX(N)                                                                \
  template void sx_conv1_lx<N>(double*, const double*, const double*, const double*,       \
                               const double*, const double*, const double*, const double*, \
                               const opr_metrics_t&, const double*, int32_t);
VORK_OPR_FIXED_ORDERS(VORK_SX_CONV1_LX)
#undef VORK_SX_CONV1_LX

namespace {
constexpr auto fixed = opr_fixed_table([]<int N>() { return &sx_conv1_lx<N>; });
}  // namespace

void sx_conv1_kernel(double* du, const double* u, const double* vx, const double* vy,
                     const double* vz, const double* dx, const double* dy, const double* dz,
                     const opr_metrics_t& m, const double* jacinv, int32_t nelv, int32_t lx) {
  const int32_t order = opr_kernel_order(lx);
  // The report comes before the branch, so fixed and run-time orders are both reported.
  opr_report_kernel({opr_kernel::conv1, false, order, du, u, true});
  if (order > 0)
    fixed[order - opr_min_order](du, u, vx, vy, vz, dx, dy, dz, m, jacinv, nelv);
  else
    sx_conv1_lx(du, u, vx, vy, vz, dx, dy, dz, m, jacinv, nelv, lx);
}

void opr_sx_conv1(double* du, const double* u, const double* vx, const double* vy,
                  const double* vz, const space_t& Xh, const coef_t& coef, int32_t nelv) {
  ax_helm_check_space(Xh, "opr_sx_conv1");
  sx_conv1_kernel(du, u, vx, vy, vz, Xh.deriv_x.data(), Xh.deriv_y.data(), Xh.deriv_z.data(),
                  opr_metrics_at(coef, 0), coef.jacinv.data(), nelv, Xh.lx);
}

}  // namespace vork
