/*
 * Computes the convective term of a scalar on a fine set of points and returns it on a coarse one,
 * assembled over the whole mesh. The entry point checks both spaces, then chooses a kernel by the
 * fine order. Each kernel supplies four scratch arrays to a shared routine that differentiates,
 * combines and maps back one element at a time. Once all local elements are in du, that routine
 * sums shared points and scales by the inverse mass, so du holds unassembled element values until
 * the very end.
 */
#include "math/bcknd/cpu/cpu_convect_scalar.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "gs/gather_scatter.hpp"
#include "math/bcknd/cpu/ax_helm_contract_cpu.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"

namespace vork {

using namespace ax_helm_detail;

namespace {

// ur, us, ut of one element, every sum ((0.0 + p0) + p1) + ... in increasing l. The fixed
// forms add onto zeroed arrays, which is the same sum; the generic forms start from 0.0.
template <int N>
void zero_start_derivatives(double* __restrict ur, double* __restrict us, double* __restrict ut,
                            const double* __restrict u, const double* dx, const double* dy,
                            const double* dz, int32_t lx) {
  // The run-time forms set their output themselves, so no zero fill is needed in this branch.
  if constexpr (N == 0) {
    dir_r<0>(ur, u, dx, lx);
    dir_s<0>(us, u, dy, lx);
    dir_t<0>(ut, u, dz, lx);
  } else {
    constexpr int64_t n3 = static_cast<int64_t>(N) * N * N;
    // The s and t calls below, and small_product for r, add onto what is already there; without
    // the fill they would pick up values of the previous element.
    std::fill(ur, ur + n3, 0.0);
    std::fill(us, us + n3, 0.0);
    std::fill(ut, ut + n3, 0.0);
    // Here u is seen as a matrix of N rows and N * N columns, one column per r line. For N = 4,
    // column 5 is the line j = 1, k = 1 and starts at u[20]. Odd orders other than 3 take the
    // plain loops, which assign ur instead of adding to it.
    if constexpr (N % 2 == 0 || N == 3)
      small_product<N, N, N * N, true>(ur, N, dx, N,
                                       [&](int l, int64_t c) { return u[l + N * c]; });
    else
      for (int64_t jk = 0; jk < N * N; ++jk)
        for (int32_t i = 0; i < N; ++i)
          ur[i + N * jk] = zero_sum(N, [&](int l) { return dx[i + N * l] * u[l + N * jk]; });
    dir_s<N, true>(us, u, dy, N);
    dir_t<N, true>(ut, u, dz, N);
  }
}

// The element loop, the sum over shared points and the division by the assembled mass.
// wk holds four arrays of lx^3 values: ur, us, ut, ud.
template <int N>
void convect_scalar_elements(double* du, const double* u, const double* cr, const double* cs,
                             const double* ct, const double* dx, const double* dy, const double* dz,
                             const space_t& Xh_GLL, const coef_t& coef_GLL,
                             const interpolator_t& GLL_to_GL, int32_t nelv, int32_t lx_rt,
                             double* const (&wk)[4]) {
  const int32_t lx = N > 0 ? N : lx_rt;
  // Fine and coarse arrays advance by different strides. With 12 fine and 8 coarse points per
  // direction, element 3 starts at 5184 in u and cr but at 1536 in du.
  const int64_t n3 = lx > 0 ? static_cast<int64_t>(lx) * lx * lx : 0;
  const int64_t lxyz_c = Xh_GLL.lxyz;
  double* __restrict ur = wk[0];
  double* __restrict us = wk[1];
  double* __restrict ut = wk[2];
  double* __restrict ud = wk[3];
  // The test on lx sits in the loop condition instead of an early return, so the collective sum
  // below is still reached when no element is processed.
  for (int32_t e = 0; lx > 0 && e < nelv; ++e) {
    const int64_t off = n3 * e;
    zero_start_derivatives<N>(ur, us, ut, u + off, dx, dy, dz, lx);
    const double* __restrict r = cr + off;
    const double* __restrict s = cs + off;
    const double* __restrict t = ct + off;
    for (int64_t p = 0; p < n3; ++p) ud[p] = (r[p] * ur[p] + s[p] * us[p]) + t[p] * ut[p];
    // ud must be complete here, since the map combines values from across the element. The count
    // of 1 takes a single element, written to its coarse block in du.
    GLL_to_GL.map(du + lxyz_c * e, ud, 1, Xh_GLL);
  }
  // The sum and the scaling take a 32-bit count, so coarse points times elements has to stay below
  // 2^31; with 512 points that means fewer than 4194304 elements.
  const int32_t n = static_cast<int32_t>(lxyz_c * nelv);
  // The sum has to come before the scaling: Binv belongs to the assembled mass, so it applies to
  // the total at a shared point, not to one element's part.
  coef_GLL.gs_h->op_r4(du, n, GS_OP_ADD);
  col2(du, coef_GLL.Binv.data(), n);
}

}  // namespace

template <int N>
void cpu_convect_scalar_lx(double* du, const double* u, const double* cr, const double* cs,
                           const double* ct, const double* dx, const double* dy, const double* dz,
                           const space_t& Xh_GLL, const coef_t& coef_GLL,
                           const interpolator_t& GLL_to_GL, int32_t nelv) {
  static_assert(N >= cpu_lx18_min_order && N <= cpu_lx18_max_order);
  // The arrays start uninitialised; the element loop writes each of them before reading it.
  alignas(64) double ur[N * N * N], us[N * N * N], ut[N * N * N], ud[N * N * N];
  static_assert(sizeof(ur) + sizeof(us) + sizeof(ut) + sizeof(ud) ==
                4 * N * N * N * sizeof(double));
  // Pins the stack need of the largest order: 18^3 = 5832 doubles, 46656 bytes per array, 186624
  // for the four.
  static_assert(N != 18 || 4 * sizeof(ur) == 186624);
  // The position in the braces gives each array its role, so this order must match the wk indices
  // in convect_scalar_elements. The temporary pointer array lives until the call returns.
  convect_scalar_elements<N>(du, u, cr, cs, ct, dx, dy, dz, Xh_GLL, coef_GLL, GLL_to_GL, nelv, N,
                             {ur, us, ut, ud});
}

void cpu_convect_scalar_lx(double* du, const double* u, const double* cr, const double* cs,
                           const double* ct, const double* dx, const double* dy, const double* dz,
                           const space_t& Xh_GLL, const coef_t& coef_GLL,
                           const interpolator_t& GLL_to_GL, int32_t nelv, int32_t lx) {
  // A non-positive lx still allocates one value per block and goes on, because this rank has to
  // take part in the sum.
  const int64_t n3 = lx > 0 ? static_cast<int64_t>(lx) * lx * lx : 1;
  // Four blocks for the call, released in the reverse order.
  const std::unique_ptr<double[]> ur(new double[n3]);
  const std::unique_ptr<double[]> us(new double[n3]);
  const std::unique_ptr<double[]> ut(new double[n3]);
  const std::unique_ptr<double[]> ud(new double[n3]);
  convect_scalar_elements<0>(du, u, cr, cs, ct, dx, dy, dz, Xh_GLL, coef_GLL, GLL_to_GL, nelv, lx,
                             {ur.get(), us.get(), ut.get(), ud.get()});
}

#define VORK_CPU_CONVECT_SCALAR_LX(N)                                                          \
  template void cpu_convect_scalar_lx<N>(double*, const double*, const double*, const double*, \
                                         const double*, const double*, const double*,          \
                                         const double*, const space_t&, const coef_t&,         \
                                         const interpolator_t&, int32_t);
// This list has to cover the same range as the table below, cpu_lx18_min_order to
// cpu_lx18_max_order, for each member to be linkable from other sources.
VORK_CPU_CONVECT_SCALAR_LX(2)
VORK_CPU_CONVECT_SCALAR_LX(3)
VORK_CPU_CONVECT_SCALAR_LX(4)
VORK_CPU_CONVECT_SCALAR_LX(5)
VORK_CPU_CONVECT_SCALAR_LX(6)
VORK_CPU_CONVECT_SCALAR_LX(7)
VORK_CPU_CONVECT_SCALAR_LX(8)
VORK_CPU_CONVECT_SCALAR_LX(9)
VORK_CPU_CONVECT_SCALAR_LX(10)
VORK_CPU_CONVECT_SCALAR_LX(11)
VORK_CPU_CONVECT_SCALAR_LX(12)
VORK_CPU_CONVECT_SCALAR_LX(13)
VORK_CPU_CONVECT_SCALAR_LX(14)
VORK_CPU_CONVECT_SCALAR_LX(15)
VORK_CPU_CONVECT_SCALAR_LX(16)
VORK_CPU_CONVECT_SCALAR_LX(17)
VORK_CPU_CONVECT_SCALAR_LX(18)
#undef VORK_CPU_CONVECT_SCALAR_LX

namespace {

// The bounds are given explicitly because this family reaches order 18, beyond the 14 of the other
// operators' kernels.
constexpr auto fixed = opr_fixed_table<cpu_lx18_min_order, cpu_lx18_max_order>(
    []<int N>() { return &cpu_convect_scalar_lx<N>; });

}  // namespace

void opr_cpu_convect_scalar(double* du, const double* u, const double* cr, const double* cs,
                            const double* ct, const space_t& Xh_GLL, const space_t& Xh_GL,
                            const coef_t& coef_GLL, const coef_t& coef_GL,
                            const interpolator_t& GLL_to_GL) {
  ax_helm_check_space(Xh_GLL, "opr_cpu_convect_scalar");
  ax_helm_check_space(Xh_GL, "opr_cpu_convect_scalar");
  // The element count comes from the fine coefficients while Binv and the gather-scatter come from
  // the coarse ones, so both must describe the same elements in the same order.
  const int32_t nelv = coef_GL.msh->nelv;
  // The fine order decides, as the derivatives are taken there: 12 fine points pick entry 10 of
  // the table, 20 go to the run-time kernel. The coarse order plays no part in the choice.
  const int32_t order = cpu_lx18_order(Xh_GL.lx);
  opr_report_kernel({opr_kernel::convect_scalar, false, order, du, u});
  // The matrices are those of the fine space, because u is given at its points.
  const double* dx = Xh_GL.deriv_x.data();
  const double* dy = Xh_GL.deriv_y.data();
  const double* dz = Xh_GL.deriv_z.data();
  if (order > 0)
    fixed[order - cpu_lx18_min_order](du, u, cr, cs, ct, dx, dy, dz, Xh_GLL, coef_GLL, GLL_to_GL,
                                      nelv);
  else
    cpu_convect_scalar_lx(du, u, cr, cs, ct, dx, dy, dz, Xh_GLL, coef_GLL, GLL_to_GL, nelv,
                          Xh_GL.lx);
}

}  // namespace vork
