/*
 * Computes one physical derivative of u by the chain rule: the derivatives along r, s and t are
 * weighted with dr, ds and dt, added, and multiplied by the inverse Jacobian. The caller picks the
 * physical direction through the three metric arrays it passes. opr_sx_dudxyz fetches matrices and
 * sizes, sx_dudxyz_kernel selects the order, and dudxyz_sweeps accumulates the result directly in
 * du.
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

// The r sweep lands in du and is scaled by dr before s and t add theirs through T.
template <int N>
void dudxyz_sweeps(double* du, const double* u, const double* dr, const double* ds,
                   const double* dt, const double* dx, const double* dy, const double* dz,
                   const double* jacinv, int32_t nelv, int32_t n, int32_t lx) {
  // One block is enough, since each direction is folded into du before the next sweep overwrites
  // T.
  const auto T = scratch(cube(N > 0 ? N : lx) * nelv);
  // du is written here while u is still read by the two later sweeps, so the two fields must not
  // overlap.
  sweep_r<N>(du, u, dx, lx, nelv);
  // Scaling by dr has to happen while du holds the r part alone; after the additions it would
  // multiply the s and t parts too.
  col2(du, dr, n);
  sweep_s<N>(T.get(), u, dy, lx, nelv);
  addcol3(du, T.get(), ds, n);
  sweep_t<N>(T.get(), u, dz, lx, nelv);
  addcol3(du, T.get(), dt, n);
  // The Jacobian factor applies to the whole sum and so comes last. With derivatives 2, 1, 5,
  // metrics 3, 4, 0 and jacinv = 0.5, du goes 2, 6, 10, 10 and ends at 5.
  col2(du, jacinv, n);
}

}  // namespace

template <int N>
void sx_dudxyz_lx(double* du, const double* u, const double* dr, const double* ds,
                  const double* dt, const double* dx, const double* dy, const double* dz,
                  const double* jacinv, int32_t nelv, int32_t n) {
  static_assert(N >= opr_min_order && N <= opr_max_order);
  dudxyz_sweeps<N>(du, u, dr, ds, dt, dx, dy, dz, jacinv, nelv, n, N);
}

void sx_dudxyz_lx(double* du, const double* u, const double* dr, const double* ds,
                  const double* dt, const double* dx, const double* dy, const double* dz,
                  const double* jacinv, int32_t nelv, int32_t n, int32_t lx) {
  dudxyz_sweeps<0>(du, u, dr, ds, dt, dx, dy, dz, jacinv, nelv, n, lx);
}

#define VORK_SX_DUDXYZ_LX(N)                                                                \
  template void sx_dudxyz_lx<N>(double*, const double*, const double*, const double*,       \
                                const double*, const double*, const double*, const double*, \
                                const double*, int32_t, int32_t);
VORK_OPR_FIXED_ORDERS(VORK_SX_DUDXYZ_LX)
#undef VORK_SX_DUDXYZ_LX

namespace {
constexpr auto fixed = opr_fixed_table([]<int N>() { return &sx_dudxyz_lx<N>; });
}  // namespace

void sx_dudxyz_kernel(double* du, const double* u, const double* dr, const double* ds,
                      const double* dt, const double* dx, const double* dy, const double* dz,
                      const double* jacinv, int32_t nelv, int32_t n, int32_t lx) {
  const int32_t order = opr_kernel_order(lx);
  opr_report_kernel({opr_kernel::dudxyz, false, order, du, u, true});
  // Orders without a table entry must not reach the subtraction, as the index would fall outside
  // the table.
  if (order > 0)
    fixed[order - opr_min_order](du, u, dr, ds, dt, dx, dy, dz, jacinv, nelv, n);
  else
    sx_dudxyz_lx(du, u, dr, ds, dt, dx, dy, dz, jacinv, nelv, n, lx);
}

void opr_sx_dudxyz(double* du, const double* u, const double* dr, const double* ds,
                   const double* dt, const coef_t& coef) {
  const space_t& Xh = *coef.Xh;
  ax_helm_check_space(Xh, "opr_sx_dudxyz");
  // The last sizes have to fit together: the dofmap size must equal lx^3 * nelv, because the
  // sweeps use the product and the pointwise calls use the size.
  sx_dudxyz_kernel(du, u, dr, ds, dt, Xh.deriv_x.data(), Xh.deriv_y.data(), Xh.deriv_z.data(),
                   coef.jacinv.data(), coef.msh->nelv, coef.dof->size(), Xh.lx);
}

}  // namespace vork
