#include "math/bcknd/cpu/cpu_cdtp.hpp"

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
// restrict on dtx and x: they may be one array. Element e of x is read (into xw) before
// element e of dtx is written, and never again.
template <int N>
void cdtp_elements(double* dtx, const double* x, const double* dr, const double* ds,
                   const double* dt, const double* dxt, const double* dyt, const double* dzt,
                   const double* w3, int32_t nel, int32_t n_rt, double* xw, double* xwm) {
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n3 = static_cast<int64_t>(n) * n * n;
  for (int32_t e = 0; e < nel; ++e) {
    const int64_t off = n3 * e;
    double* const de = dtx + off;
    const double* const xe = x + off;
    for (int64_t p = 0; p < n3; ++p) xw[p] = xe[p] * w3[p];
    for (int64_t p = 0; p < n3; ++p) xwm[p] = xw[p] * dr[off + p];
    dir_r<N>(de, xwm, dxt, n);
    for (int64_t p = 0; p < n3; ++p) xwm[p] = xw[p] * ds[off + p];
    dir_s<N, true>(de, xwm, dyt, n);
    for (int64_t p = 0; p < n3; ++p) xwm[p] = xw[p] * dt[off + p];
    dir_t<N, true>(de, xwm, dzt, n);
  }
}

}  // namespace

template <int N>
void cpu_cdtp_lx(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
                 const double* dxt, const double* dyt, const double* dzt, const double* w3,
                 int32_t n) {
  static_assert(N >= opr_min_order && N <= opr_max_order);
  constexpr int64_t m = opr_work_stride(N * N * N);
  alignas(64) double wk[2 * m];
  static_assert(sizeof(wk) / sizeof(double) <= 3 * 14 * 14 * 14);
  cdtp_elements<N>(dtx, x, dr, ds, dt, dxt, dyt, dzt, w3, n, N, wk, wk + m);
}

void cpu_cdtp_lx(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
                 const double* dxt, const double* dyt, const double* dzt, const double* w3,
                 int32_t n, int32_t lx) {
  const int64_t n3 = std::max<int64_t>(lx > 0 ? static_cast<int64_t>(lx) * lx * lx : 0, 1);
  // xwm first, then xw; released in the opposite order.
  std::vector<double> xwm(n3);
  std::vector<double> xw(n3);
  cdtp_elements<0>(dtx, x, dr, ds, dt, dxt, dyt, dzt, w3, n, lx, xw.data(), xwm.data());
}

#define VORK_CPU_CDTP_LX(N)                                                                \
  template void cpu_cdtp_lx<N>(double*, const double*, const double*, const double*,       \
                               const double*, const double*, const double*, const double*, \
                               const double*, int32_t);
VORK_OPR_FIXED_ORDERS(VORK_CPU_CDTP_LX)
#undef VORK_CPU_CDTP_LX

namespace {

constexpr auto cdtp_fixed = opr_fixed_table([]<int N>() { return &cpu_cdtp_lx<N>; });

// Both paths end here: the one-element path is the range kernel with n = 1.
void cdtp_dispatch(bool one_element, double* dtx, const double* x, const double* dr,
                   const double* ds, const double* dt, const double* dxt, const double* dyt,
                   const double* dzt, const double* w3, int32_t n, int32_t lx) {
  const int32_t order = opr_kernel_order(lx);
  opr_report_kernel({opr_kernel::cdtp, one_element, order, dtx, x});
  if (order > 0)
    cdtp_fixed[order - opr_min_order](dtx, x, dr, ds, dt, dxt, dyt, dzt, w3, n);
  else
    cpu_cdtp_lx(dtx, x, dr, ds, dt, dxt, dyt, dzt, w3, n, lx);
}

// dr, ds, dt from element e of coef's mesh on; the space's matrices and weights whole.
void cdtp_from(bool one_element, double* dtx, const double* x, const double* dr, const double* ds,
               const double* dt, const coef_t& coef, int32_t e, int32_t n) {
  const space_t& Xh = *coef.Xh;
  const int64_t off = static_cast<int64_t>(Xh.lxyz) * e;
  cdtp_dispatch(one_element, dtx, x, dr + off, ds + off, dt + off, Xh.deriv_x_t.data(),
                Xh.deriv_y_t.data(), Xh.deriv_z_t.data(), Xh.weight3.data(), n, Xh.lx);
}

}  // namespace

void cpu_cdtp_kernel(double* dtx, const double* x, const double* dr, const double* ds,
                     const double* dt, const double* dxt, const double* dyt, const double* dzt,
                     const double* w3, int32_t n, int32_t lx) {
  cdtp_dispatch(false, dtx, x, dr, ds, dt, dxt, dyt, dzt, w3, n, lx);
}

void cpu_cdtp_el(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
                 const coef_t& coef, int32_t e) {
  cdtp_from(true, dtx, x, dr, ds, dt, coef, e, 1);
}

void cpu_cdtp(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
              const coef_t& coef, int32_t e_start, int32_t n) {
  cdtp_from(false, dtx, x, dr, ds, dt, coef, e_start, n);
}

void opr_cpu_cdtp(double* dtx, const double* x, const double* dr, const double* ds,
                  const double* dt, const coef_t& coef, int32_t e_start, int32_t e_end) {
  ax_helm_check_space(*coef.Xh, "opr_cpu_cdtp");
  // The count in 64 bits: no overflow on any pair; an empty range processes nothing.
  const int64_t n = static_cast<int64_t>(e_end) - e_start + 1;
  if (n == 1)
    cpu_cdtp_el(dtx, x, dr, ds, dt, coef, e_start);
  else
    cpu_cdtp(dtx, x, dr, ds, dt, coef, e_start, static_cast<int32_t>(std::max<int64_t>(n, 0)));
}

}  // namespace vork
