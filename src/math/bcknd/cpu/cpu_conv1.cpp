/*
 * Evaluates the convective derivative of a field one element at a time, reading an element's
 * neighbours nowhere. A public call works out an element count, shifts the metric arrays to the
 * first element and goes through a single dispatcher, which picks a kernel compiled for the order
 * or the run-time one. Both kernels supply scratch arrays to the same element loop, so the
 * arithmetic is written once. Nothing is kept between calls; the scratch lives for one call and is
 * reused by each element in turn.
 */
#include "math/bcknd/cpu/cpu_conv1.hpp"

#include <algorithm>
#include <vector>

#include "math/bcknd/cpu/ax_helm_contract_cpu.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

using namespace ax_helm_detail;

namespace {

// The elements of the family, n points per direction (N > 0 fixed, N = 0 generic). No
// restrict on du: u (and the velocity) may share its storage; the derivatives of element e
// are finished before element e of du is written.
template <int N>
void conv1_elements(double* du, const double* u, const double* vx, const double* vy,
                    const double* vz, const double* dx, const double* dy, const double* dz,
                    const conv1_metrics_t& m, const double* jacinv, int32_t nel, int32_t n_rt,
                    double* ur, double* us, double* ut) {
  // For N > 0 the size is a compile-time constant and n_rt is ignored, so the loops below have a
  // known length.
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n3 = static_cast<int64_t>(n) * n * n;
  for (int32_t e = 0; e < nel; ++e) {
    // One offset serves fields and metrics alike because the caller has already moved the metric
    // pointers to the first element of the range.
    const int64_t off = n3 * e;
    const double* const ue = u + off;
    // Each derivative value needs a whole line of n points of u, so all three arrays must be
    // complete before the point loop starts overwriting du.
    dir_r<N>(ur, ue, dx, n);
    dir_s<N>(us, ue, dy, n);
    dir_t<N>(ut, ue, dz, n);
    double* const de = du + off;
    const double *const ax = vx + off, *const ay = vy + off, *const az = vz + off;
    const double *const rx = m.drdx + off, *const sx = m.dsdx + off, *const tx = m.dtdx + off;
    const double *const ry = m.drdy + off, *const sy = m.dsdy + off, *const ty = m.dtdy + off;
    const double *const rz = m.drdz + off, *const sz = m.dsdz + off, *const tz = m.dtdz + off;
    const double* const ji = jacinv + off;
    for (int64_t p = 0; p < n3; ++p) {
      // The brackets fix the order of the additions and with it the rounding; regrouping the terms
      // can change the last bits of du.
      const double X = (rx[p] * ur[p] + sx[p] * us[p]) + tx[p] * ut[p];
      const double Y = (ry[p] * ur[p] + sy[p] * us[p]) + ty[p] * ut[p];
      const double Z = (rz[p] * ur[p] + sz[p] * us[p]) + tz[p] * ut[p];
      // The velocity at p is read in the same step that writes point p, so du may also be the very
      // array vx, vy or vz, but not one shifted against it.
      de[p] = ji[p] * ((ax[p] * X + ay[p] * Y) + az[p] * Z);
    }
  }
}

}  // namespace

template <int N>
void cpu_conv1_lx(double* du, const double* u, const double* vx, const double* vy, const double* vz,
                  const double* dx, const double* dy, const double* dz, const conv1_metrics_t& m,
                  const double* jacinv, int32_t n) {
  static_assert(N >= opr_min_order && N <= opr_max_order);
  // s is the distance between the starts of the three arrays inside wk, so it has to be at least
  // N^3 to keep them apart.
  constexpr int64_t s = opr_work_stride(N * N * N);
  alignas(64) double wk[3 * s];
  // Caps the stack use at 8232 doubles, 65856 bytes. For N = 14 the cube is 2744, so the stride
  // has no room for padding there.
  static_assert(sizeof(wk) / sizeof(double) <= 3 * 14 * 14 * 14);
  conv1_elements<N>(du, u, vx, vy, vz, dx, dy, dz, m, jacinv, n, N, wk, wk + s, wk + 2 * s);
}

void cpu_conv1_lx(double* du, const double* u, const double* vx, const double* vy, const double* vz,
                  const double* dx, const double* dy, const double* dz, const conv1_metrics_t& m,
                  const double* jacinv, int32_t n, int32_t lx) {
  // The cast comes first so that the cube is formed in 64 bits. An lx of 0 or less gives 1, which
  // keeps the vector size valid.
  const int64_t n3 = std::max<int64_t>(lx > 0 ? static_cast<int64_t>(lx) * lx * lx : 0, 1);
  // ur, us, ut in that order; released in the opposite order.
  std::vector<double> ur(n3);
  std::vector<double> us(n3);
  std::vector<double> ut(n3);
  conv1_elements<0>(du, u, vx, vy, vz, dx, dy, dz, m, jacinv, n, lx, ur.data(), us.data(),
                    ut.data());
}

// The template bodies are in this source, so each order is instantiated explicitly for callers
// that see just the declaration.
#define VORK_CPU_CONV1_LX(N)                                                                \
  template void cpu_conv1_lx<N>(double*, const double*, const double*, const double*,       \
                                const double*, const double*, const double*, const double*, \
                                const conv1_metrics_t&, const double*, int32_t);
VORK_OPR_FIXED_ORDERS(VORK_CPU_CONV1_LX)
#undef VORK_CPU_CONV1_LX

namespace {

// Entry 0 belongs to opr_min_order, hence the subtraction wherever the table is indexed.
constexpr auto conv1_fixed = opr_fixed_table([]<int N>() { return &cpu_conv1_lx<N>; });

// Both paths end here: the one-element path is the range kernel with n = 1.
void conv1_dispatch(bool one_element, double* du, const double* u, const double* vx,
                    const double* vy, const double* vz, const double* dx, const double* dy,
                    const double* dz, const conv1_metrics_t& m, const double* jacinv, int32_t n,
                    int32_t lx) {
  // A positive order selects a table entry: order 8 with a lowest order of 2 takes entry 6.
  // Otherwise lx goes to the run-time kernel.
  const int32_t order = opr_kernel_order(lx);
  opr_report_kernel({opr_kernel::conv1, one_element, order, du, u});
  if (order > 0)
    conv1_fixed[order - opr_min_order](du, u, vx, vy, vz, dx, dy, dz, m, jacinv, n);
  else
    cpu_conv1_lx(du, u, vx, vy, vz, dx, dy, dz, m, jacinv, n, lx);
}

// coef's metrics and jacinv from element e of its mesh on; Xh's matrices whole.
void conv1_from(bool one_element, double* du, const double* u, const double* vx, const double* vy,
                const double* vz, const space_t& Xh, const coef_t& coef, int32_t e, int32_t n) {
  // Only the coefficient arrays are shifted: with lx = 8 and e = 10 the offset is 5120, so u[0]
  // pairs with drdx[5120]. In 32 bits the product would overflow from e = 4194304 on at that
  // order.
  const int64_t off = static_cast<int64_t>(Xh.lxyz) * e;
  const conv1_metrics_t m{coef.drdx.data() + off, coef.dsdx.data() + off, coef.dtdx.data() + off,
                          coef.drdy.data() + off, coef.dsdy.data() + off, coef.dtdy.data() + off,
                          coef.drdz.data() + off, coef.dsdz.data() + off, coef.dtdz.data() + off};
  conv1_dispatch(one_element, du, u, vx, vy, vz, Xh.deriv_x.data(), Xh.deriv_y.data(),
                 Xh.deriv_z.data(), m, coef.jacinv.data() + off, n, Xh.lx);
}

}  // namespace

void cpu_conv1_kernel(double* du, const double* u, const double* vx, const double* vy,
                      const double* vz, const double* dx, const double* dy, const double* dz,
                      const conv1_metrics_t& m, const double* jacinv, int32_t n, int32_t lx) {
  // No shift happens on this route, so m and jacinv must already point at the first element to be
  // processed.
  conv1_dispatch(false, du, u, vx, vy, vz, dx, dy, dz, m, jacinv, n, lx);
}

void cpu_conv1_el(double* du, const double* u, const double* vx, const double* vy, const double* vz,
                  const space_t& Xh, const coef_t& coef, int32_t e) {
  conv1_from(true, du, u, vx, vy, vz, Xh, coef, e, 1);
}

void cpu_conv1(double* du, const double* u, const double* vx, const double* vy, const double* vz,
               const space_t& Xh, const coef_t& coef, int32_t e_start, int32_t n) {
  conv1_from(false, du, u, vx, vy, vz, Xh, coef, e_start, n);
}

void opr_cpu_conv1(double* du, const double* u, const double* vx, const double* vy,
                   const double* vz, const space_t& Xh, const coef_t& coef, int32_t e_start,
                   int32_t e_end) {
  ax_helm_check_space(Xh, "opr_cpu_conv1");
  // The count in 64 bits: no overflow on any pair; an empty range processes nothing.
  const int64_t n = static_cast<int64_t>(e_end) - e_start + 1;
  // For e_start = 3, an e_end of 3 gives n = 1, 2 gives 0, and 0 gives -2, which is raised to 0
  // before narrowing.
  if (n == 1)
    cpu_conv1_el(du, u, vx, vy, vz, Xh, coef, e_start);
  else
    cpu_conv1(du, u, vx, vy, vz, Xh, coef, e_start, static_cast<int32_t>(std::max<int64_t>(n, 0)));
}

}  // namespace vork
