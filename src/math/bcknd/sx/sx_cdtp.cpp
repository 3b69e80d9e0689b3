/*
 * Weights a field point by point, applies the transposed derivative matrices along r, s and t, and
 * sums the three results into dtx. opr_sx_cdtp checks the space and unpacks matrices and sizes,
 * then sx_cdtp_kernel turns lx into an order and picks the code for it. A positive order goes
 * through the table to an instantiation with the loop bounds fixed at compile time, while any
 * other value takes lx at run time. Both routes end in cdtp_sweeps.
 */
#include <cstdint>

#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/sx/opr_sx.hpp"
#include "math/bcknd/sx/sx_sweeps.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

using namespace sx_detail;

namespace {

template <int N>
void cdtp_sweeps(double* dtx, const double* x, const double* dr, const double* ds,
                 const double* dt, const double* dxt, const double* dyt, const double* dzt,
                 const double* B, const double* jac, int32_t nelv, int32_t n, int32_t lx) {
  // The sweeps cover lx^3 * nelv values and the pointwise calls cover n, so the two counts have to
  // agree. With lx = 8 and nelv = 10 both are 5120; a larger n would run past the scratch blocks.
  const int64_t size = cube(N > 0 ? N : lx) * nelv;
  // T first, then W; W is released first.
  const auto T = scratch(size);
  const auto W = scratch(size);
  col3(W.get(), B, x, n);
  // W now holds the weighted field that the three directions share. It stays unchanged from here
  // on, while T is refilled for each direction.
  invcol2(W.get(), jac, n);
  col3(T.get(), W.get(), dr, n);
  // This sweep assigns and the next two add, so it has to come first; dtx needs no clearing
  // beforehand.
  sweep_r<N>(dtx, T.get(), dxt, lx, nelv);
  col3(T.get(), W.get(), ds, n);
  sweep_s<N, true>(dtx, T.get(), dyt, lx, nelv);
  col3(T.get(), W.get(), dt, n);
  sweep_t<N, true>(dtx, T.get(), dzt, lx, nelv);
}

}  // namespace

template <int N>
void sx_cdtp_lx(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
                const double* dxt, const double* dyt, const double* dzt, const double* B,
                const double* jac, int32_t nelv, int32_t n) {
  static_assert(N >= opr_min_order && N <= opr_max_order);
  cdtp_sweeps<N>(dtx, x, dr, ds, dt, dxt, dyt, dzt, B, jac, nelv, n, N);
}

// N cannot be deduced from the arguments, so a call without angle brackets lands on this overload.
void sx_cdtp_lx(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
                const double* dxt, const double* dyt, const double* dzt, const double* B,
                const double* jac, int32_t nelv, int32_t n, int32_t lx) {
  cdtp_sweeps<0>(dtx, x, dr, ds, dt, dxt, dyt, dzt, B, jac, nelv, n, lx);
}

#define VORK_SX_CDTP_LX(N)                                                                 \
  template void sx_cdtp_lx<N>(double*, const double*, const double*, const double*,        \
                              const double*, const double*, const double*, const double*,  \
                              const double*, const double*, int32_t, int32_t);
VORK_OPR_FIXED_ORDERS(VORK_SX_CDTP_LX)
#undef VORK_SX_CDTP_LX

namespace {
constexpr auto fixed = opr_fixed_table([]<int N>() { return &sx_cdtp_lx<N>; });
}  // namespace

void sx_cdtp_kernel(double* dtx, const double* x, const double* dr, const double* ds,
                    const double* dt, const double* dxt, const double* dyt, const double* dzt,
                    const double* B, const double* jac, int32_t nelv, int32_t n, int32_t lx) {
  const int32_t order = opr_kernel_order(lx);
  opr_report_kernel({opr_kernel::cdtp, false, order, dtx, x, true});
  // The table starts at opr_min_order, so that order has index 0.
  if (order > 0)
    fixed[order - opr_min_order](dtx, x, dr, ds, dt, dxt, dyt, dzt, B, jac, nelv, n);
  else
    sx_cdtp_lx(dtx, x, dr, ds, dt, dxt, dyt, dzt, B, jac, nelv, n, lx);
}

void opr_sx_cdtp(double* dtx, const double* x, const double* dr, const double* ds,
                 const double* dt, const coef_t& coef) {
  const space_t& Xh = *coef.Xh;
  ax_helm_check_space(Xh, "opr_sx_cdtp");
  sx_cdtp_kernel(dtx, x, dr, ds, dt, Xh.deriv_x_t.data(), Xh.deriv_y_t.data(),
                 Xh.deriv_z_t.data(), coef.B.data(), coef.jac.data(), coef.msh->nelv,
                 coef.dof->size(), Xh.lx);
}

}  // namespace vork
