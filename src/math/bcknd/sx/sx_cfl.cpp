/*
 * Finds the largest pointwise CFL number over the elements passed in. At each point the velocity
 * is turned into reference directions with the metrics, scaled by the time step and the inverse
 * point spacing, and the three magnitudes are added. opr_sx_cfl supplies the geometry,
 * sx_cfl_kernel selects a fixed or run-time order, and cfl_points does the work and returns the
 * maximum. No field is written.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/sx/opr_sx.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

// Points (i, j, k) outside, the elements inside (stride n^3).
template <int N>
double cfl_points(double dt, const double* u, const double* v, const double* w,
                  const opr_metrics_t& m, const double* dr_inv, const double* ds_inv,
                  const double* dt_inv, const double* jacinv, int32_t nelv, int32_t lx) {
  const int64_t n = N > 0 ? N : lx;
  double cfl = 0.0;
  // With no points the result is 0.0, and with nelv = 0 the loops below give the same.
  if (n < 1) return cfl;
  const int64_t n3 = n * n * n;
  for (int64_t k = 0; k < n; ++k)
    for (int64_t j = 0; j < n; ++j)
      for (int64_t i = 0; i < n; ++i)
        for (int64_t e = 0; e < nelv; ++e) {
          // Position of point (i, j, k) in element e. For n = 4 and (1, 2, 3) in element 2 this is
          // 1 + 4 * (2 + 4 * 3) + 64 * 2 = 185.
          const int64_t q = i + n * (j + n * k) + n3 * e;
          // Velocity component along r: the velocity dotted with the metrics of r, times the
          // inverse Jacobian. The spacing is not in it yet.
          const double vr = ((u[q] * m.drdx[q] + v[q] * m.drdy[q]) + w[q] * m.drdz[q]) * jacinv[q];
          const double vs = ((u[q] * m.dsdx[q] + v[q] * m.dsdy[q]) + w[q] * m.dsdz[q]) * jacinv[q];
          const double vt = ((u[q] * m.dtdx[q] + v[q] * m.dtdy[q]) + w[q] * m.dtdz[q]) * jacinv[q];
          // Magnitudes are taken per direction so that opposite signs cannot cancel. With dt =
          // 0.1, vr = 2, vs = -1, vt = 0 and inverse spacings of 5, the value is 1 + 0.5 = 1.5.
          // The spacings are indexed by i, j and k alone, so they are shared by the elements.
          const double value = (std::abs((dt * vr) * dr_inv[i]) + std::abs((dt * vs) * ds_inv[j])) +
                               std::abs((dt * vt) * dt_inv[k]);
          // The start value 0.0 is a lower bound for these sums of magnitudes. The maximum covers
          // just the nelv elements given; this loop does no reduction across ranks.
          cfl = std::max(cfl, value);
        }
  return cfl;
}

}  // namespace

template <int N>
double sx_cfl_lx(double dt, const double* u, const double* v, const double* w,
                 const opr_metrics_t& m, const double* dr_inv, const double* ds_inv,
                 const double* dt_inv, const double* jacinv, int32_t nelv) {
  static_assert(N >= opr_min_order && N <= opr_max_order);
  return cfl_points<N>(dt, u, v, w, m, dr_inv, ds_inv, dt_inv, jacinv, nelv, N);
}

double sx_cfl_lx(double dt, const double* u, const double* v, const double* w,
                 const opr_metrics_t& m, const double* dr_inv, const double* ds_inv,
                 const double* dt_inv, const double* jacinv, int32_t nelv, int32_t lx) {
  return cfl_points<0>(dt, u, v, w, m, dr_inv, ds_inv, dt_inv, jacinv, nelv, lx);
}

#define VORK_SX_CFL_LX(N)                                                                 \
  template double sx_cfl_lx<N>(double, const double*, const double*, const double*,       \
                               const opr_metrics_t&, const double*, const double*,        \
                               const double*, const double*, int32_t);
VORK_OPR_FIXED_ORDERS(VORK_SX_CFL_LX)
#undef VORK_SX_CFL_LX

namespace {
constexpr auto fixed = opr_fixed_table([]<int N>() { return &sx_cfl_lx<N>; });
}  // namespace

double sx_cfl_kernel(double dt, const double* u, const double* v, const double* w,
                     const opr_metrics_t& m, const double* dr_inv, const double* ds_inv,
                     const double* dt_inv, const double* jacinv, int32_t nelv, int32_t lx) {
  const int32_t order = opr_kernel_order(lx);
  // nullptr takes the place of the output field, since this kernel returns a scalar.
  opr_report_kernel({opr_kernel::cfl, false, order, nullptr, u, true});
  if (order > 0)
    return fixed[order - opr_min_order](dt, u, v, w, m, dr_inv, ds_inv, dt_inv, jacinv, nelv);
  return sx_cfl_lx(dt, u, v, w, m, dr_inv, ds_inv, dt_inv, jacinv, nelv, lx);
}

double opr_sx_cfl(double dt, const double* u, const double* v, const double* w,
                  const space_t& Xh, const coef_t& coef, int32_t nelv) {
  ax_helm_check_space(Xh, "opr_sx_cfl");
  return sx_cfl_kernel(dt, u, v, w, opr_metrics_at(coef, 0), Xh.inv_spacing_x.data(),
                       Xh.inv_spacing_y.data(), Xh.inv_spacing_z.data(), coef.jacinv.data(), nelv,
                       Xh.lx);
}

}  // namespace vork
