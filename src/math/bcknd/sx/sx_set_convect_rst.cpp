/*
 * Transforms a convecting field from physical components cx, cy, cz to reference components cr,
 * cs, ct, with the quadrature weight included. Each output is the dot product of the field with
 * the metrics of one reference direction, times the weight of the point. opr_sx_set_convect_rst
 * supplies metrics and weights from the given space and coefficients, and
 * sx_set_convect_rst_kernel selects a fixed or run-time order. The outputs have the form that
 * convect_scalar_sweeps multiplies with the derivatives of a scalar.
 */
#include <cstdint>

#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/cpu/cpu_opgrad.hpp"
#include "math/bcknd/sx/opr_sx.hpp"
#include "math/bcknd/sx/sx_sweeps.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

// Points outside, the elements inside (stride n^3): w3(p) is one value for the inner loop.
template <int N>
void set_convect_rst_points(double* __restrict cr, double* __restrict cs, double* __restrict ct,
                            const double* __restrict cx, const double* __restrict cy,
                            const double* __restrict cz, const opr_metrics_t& m,
                            const double* __restrict w3, int32_t nelv, int32_t lx) {
  // For lx <= 0 this is 0, and the outputs are left untouched.
  const int64_t n3 = sx_detail::cube(N > 0 ? N : lx);
  const opr_metrics_t g = m;
  for (int64_t p = 0; p < n3; ++p) {
    // The weights depend on the point alone, so w3 needs n^3 values, not n^3 * nelv.
    const double w = w3[p];
    for (int64_t e = 0; e < nelv; ++e) {
      const int64_t q = p + n3 * e;
      // The restrict qualifiers require that the three outputs overlap neither each other nor the
      // inputs; the transform cannot be done in place.
      const double x = cx[q], y = cy[q], z = cz[q];
      // No inverse Jacobian is applied, unlike in conv1_sweeps. With field (1, 2, 0), drdx = 3,
      // drdy = 0.5 and w = 0.25, cr becomes 0.25 * (3 + 1 + 0) = 1.
      cr[q] = w * ((x * g.drdx[q] + y * g.drdy[q]) + z * g.drdz[q]);
      cs[q] = w * ((x * g.dsdx[q] + y * g.dsdy[q]) + z * g.dsdz[q]);
      ct[q] = w * ((x * g.dtdx[q] + y * g.dtdy[q]) + z * g.dtdz[q]);
    }
  }
}

}  // namespace

template <int N>
void sx_set_convect_rst_lx(double* cr, double* cs, double* ct, const double* cx, const double* cy,
                           const double* cz, const opr_metrics_t& m, const double* w3,
                           int32_t nelv) {
  static_assert(N >= cpu_lx18_min_order && N <= cpu_lx18_max_order);
  set_convect_rst_points<N>(cr, cs, ct, cx, cy, cz, m, w3, nelv, N);
}

void sx_set_convect_rst_lx(double* cr, double* cs, double* ct, const double* cx, const double* cy,
                           const double* cz, const opr_metrics_t& m, const double* w3,
                           int32_t nelv, int32_t lx) {
  set_convect_rst_points<0>(cr, cs, ct, cx, cy, cz, m, w3, nelv, lx);
}

#define VORK_SX_SET_CONVECT_RST_LX(N)                                                             \
  template void sx_set_convect_rst_lx<N>(double*, double*, double*, const double*, const double*, \
                                         const double*, const opr_metrics_t&, const double*,      \
                                         int32_t);
VORK_SX_LX18_ORDERS(VORK_SX_SET_CONVECT_RST_LX)
#undef VORK_SX_SET_CONVECT_RST_LX

namespace {
// The bounds are given explicitly so that entry 0 is cpu_lx18_min_order, which the kernel
// subtracts from the order when it indexes.
constexpr auto fixed = opr_fixed_table<cpu_lx18_min_order, cpu_lx18_max_order>(
    []<int N>() { return &sx_set_convect_rst_lx<N>; });
}  // namespace

void sx_set_convect_rst_kernel(double* cr, double* cs, double* ct, const double* cx,
                               const double* cy, const double* cz, const opr_metrics_t& m,
                               const double* w3, int32_t nelv, int32_t lx) {
  const int32_t order = cpu_lx18_order(lx);
  // A report names one output and one input; cr and cx stand for their groups of three.
  opr_report_kernel({opr_kernel::set_convect_rst, false, order, cr, cx, true});
  if (order > 0)
    fixed[order - cpu_lx18_min_order](cr, cs, ct, cx, cy, cz, m, w3, nelv);
  else
    sx_set_convect_rst_lx(cr, cs, ct, cx, cy, cz, m, w3, nelv, lx);
}

void opr_sx_set_convect_rst(double* cr, double* cs, double* ct, const double* cx,
                            const double* cy, const double* cz, const space_t& Xh,
                            const coef_t& coef) {
  ax_helm_check_space(Xh, "opr_sx_set_convect_rst");
  // Xh sets the order and weights while metrics and element count come from coef, so coef must be
  // built on the same points as Xh.
  sx_set_convect_rst_kernel(cr, cs, ct, cx, cy, cz, opr_metrics_at(coef, 0), Xh.weight3.data(),
                            coef.msh->nelv, Xh.lx);
}

}  // namespace vork
