/*
 * Combines the three reference derivatives of a field into one physical derivative, scaled by the
 * inverse Jacobian, finishing one element before the next starts. The public entry checks the
 * space, then hands its derivative matrices and the mesh's element count to the kernel dispatcher.
 * The dispatcher picks a fixed-order instance from a compile-time table or falls back to the
 * generic member. Both run the same element loop and differ in where the work array lives and in
 * whether the point count is a compile-time constant.
 */
#include "math/bcknd/cpu/cpu_dudxyz.hpp"

#include <algorithm>
#include <vector>

#include "math/bcknd/cpu/ax_helm_contract_cpu.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

using namespace ax_helm_detail;

namespace {

// The elements of the family, n points per direction (N > 0 fixed, N = 0 generic); tmp holds
// n^3 values. du never aliases the inputs, so the compiler may keep values in registers.
template <int N>
void dudxyz_elements(double* __restrict du, const double* __restrict u, const double* __restrict dr,
                     const double* __restrict ds, const double* __restrict dt, const double* dx,
                     const double* dy, const double* dz, const double* __restrict jacinv,
                     int32_t nelv, int32_t n_rt, double* __restrict tmp) {
  const int32_t n = N > 0 ? N : n_rt;
  // 64-bit because offsets outgrow int32_t: with n = 14 an element has 2744 points, so off passes
  // the 32-bit limit near element 783,000.
  const int64_t n3 = static_cast<int64_t>(n) * n * n;
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t off = n3 * e;
    double* const de = du + off;
    const double* const ue = u + off;
    const double *const re = dr + off, *const se = ds + off, *const te = dt + off,
                        *const je = jacinv + off;
    // r-derivative into du, scaled by dr before anything is added to it.
    dir_r<N>(de, ue, dx, n);
    for (int64_t p = 0; p < n3; ++p) de[p] = de[p] * re[p];
    // tmp serves the s derivative and then the t derivative, so the s term must be added to de
    // before dir_t overwrites it.
    dir_s<N>(tmp, ue, dy, n);
    for (int64_t p = 0; p < n3; ++p) de[p] = de[p] + se[p] * tmp[p];
    dir_t<N>(tmp, ue, dz, n);
    for (int64_t p = 0; p < n3; ++p) de[p] = (de[p] + te[p] * tmp[p]) * je[p];
  }
}

}  // namespace

template <int N>
void cpu_dudxyz_lx(double* du, const double* u, const double* dr, const double* ds,
                   const double* dt, const double* dx, const double* dy, const double* dz,
                   const double* jacinv, int32_t nelv) {
  static_assert(N >= opr_min_order && N <= opr_max_order);
  alignas(64) double tmp[N * N * N];
  static_assert(sizeof(tmp) / sizeof(double) <= 3 * 14 * 14 * 14);
  dudxyz_elements<N>(du, u, dr, ds, dt, dx, dy, dz, jacinv, nelv, N, tmp);
}

void cpu_dudxyz_lx(double* du, const double* u, const double* dr, const double* ds,
                   const double* dt, const double* dx, const double* dy, const double* dz,
                   const double* jacinv, int32_t nelv, int32_t lx) {
  // An lx of zero or less counts as 0 points, and the buffer still gets one value so that it is
  // not empty.
  const int64_t n3 = lx > 0 ? static_cast<int64_t>(lx) * lx * lx : 0;
  std::vector<double> tmp(std::max<int64_t>(n3, 1));
  dudxyz_elements<0>(du, u, dr, ds, dt, dx, dy, dz, jacinv, nelv, lx, tmp.data());
}

#define VORK_CPU_DUDXYZ_LX(N)                                                                \
  template void cpu_dudxyz_lx<N>(double*, const double*, const double*, const double*,       \
                                 const double*, const double*, const double*, const double*, \
                                 const double*, int32_t);
// Other translation units see just the declaration in the header, so they link against these
// instantiations.
VORK_OPR_FIXED_ORDERS(VORK_CPU_DUDXYZ_LX)
#undef VORK_CPU_DUDXYZ_LX

namespace {

constexpr auto dudxyz_fixed = opr_fixed_table([]<int N>() { return &cpu_dudxyz_lx<N>; });

}  // namespace

void cpu_dudxyz_kernel(double* du, const double* u, const double* dr, const double* ds,
                       const double* dt, const double* dx, const double* dy, const double* dz,
                       const double* jacinv, int32_t nelv, int32_t lx) {
  const int32_t order = opr_kernel_order(lx);
  opr_report_kernel({opr_kernel::dudxyz, false, order, du, u});
  // Table entry 0 is order 2, so lx = 8 uses entry 6; lx = 15 gives order 0 and takes the generic
  // member.
  if (order > 0)
    dudxyz_fixed[order - opr_min_order](du, u, dr, ds, dt, dx, dy, dz, jacinv, nelv);
  else
    cpu_dudxyz_lx(du, u, dr, ds, dt, dx, dy, dz, jacinv, nelv, lx);
}

void opr_cpu_dudxyz(double* du, const double* u, const double* dr, const double* ds,
                    const double* dt, const coef_t& coef) {
  const space_t& Xh = *coef.Xh;
  // The kernel takes a single lx for all three directions, so a space that is not cubic has to be
  // stopped before the call.
  ax_helm_check_space(Xh, "opr_cpu_dudxyz");
  cpu_dudxyz_kernel(du, u, dr, ds, dt, Xh.deriv_x.data(), Xh.deriv_y.data(), Xh.deriv_z.data(),
                    coef.jacinv.data(), coef.msh->nelv, Xh.lx);
}

}  // namespace vork
