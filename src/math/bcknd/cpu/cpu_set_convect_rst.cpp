/*
 * Projects a vector field, point by point, onto the three reference directions and weights the
 * result by the quadrature weights. The entry point checks the space, collects the metric pointers
 * from the first element on, and reports and calls either a fixed-order member or the generic one.
 * Both run the same loop, which needs no derivative matrices or work arrays because each point
 * depends on its own values alone.
 */
#include "math/bcknd/cpu/cpu_set_convect_rst.hpp"

#include <utility>

#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

// N > 0 fixes the points per element at N^3; N = 0 takes lx at run time.
template <int N>
void set_convect_rst_elements(double* __restrict cr, double* __restrict cs, double* __restrict ct,
                              const double* __restrict cx, const double* __restrict cy,
                              const double* __restrict cz, const opr_metrics_t& m,
                              const double* __restrict w3, int32_t nelv, int32_t lx_rt) {
  const int32_t lx = N > 0 ? N : lx_rt;
  // An order below 1 writes nothing, so the generic member needs no check of its own.
  if (lx < 1) return;
  const int64_t n3 = static_cast<int64_t>(lx) * lx * lx;
  // A copy of the pointers that no store can reach: they stay in registers.
  const opr_metrics_t mt = m;
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t off = n3 * e;
    // One flat loop covers the element, since no point needs its neighbours; q addresses the whole
    // mesh and p the weights shared by all elements.
    for (int64_t p = 0; p < n3; ++p) {
      const int64_t q = off + p;
      const double x = cx[q], y = cy[q], z = cz[q], w = w3[p];
      // Each result takes one reference direction across x, y and z, whereas the gradient kernel
      // takes one physical direction across r, s and t. With (x, y, z) = (1, 2, 3), r metric terms
      // (2, 0, 1) and w = 0.5, cr is 0.5 * ((2 + 0) + 3) = 2.5.
      cr[q] = w * ((x * mt.drdx[q] + y * mt.drdy[q]) + z * mt.drdz[q]);
      cs[q] = w * ((x * mt.dsdx[q] + y * mt.dsdy[q]) + z * mt.dsdz[q]);
      ct[q] = w * ((x * mt.dtdx[q] + y * mt.dtdy[q]) + z * mt.dtdz[q]);
    }
  }
}

}  // namespace

template <int N>
void cpu_set_convect_rst_lx(double* cr, double* cs, double* ct, const double* cx, const double* cy,
                            const double* cz, const opr_metrics_t& m, const double* w3,
                            int32_t nelv) {
  static_assert(N >= cpu_lx18_min_order && N <= cpu_lx18_max_order);
  set_convect_rst_elements<N>(cr, cs, ct, cx, cy, cz, m, w3, nelv, N);
}

void cpu_set_convect_rst_lx(double* cr, double* cs, double* ct, const double* cx, const double* cy,
                            const double* cz, const opr_metrics_t& m, const double* w3,
                            int32_t nelv, int32_t lx) {
  set_convect_rst_elements<0>(cr, cs, ct, cx, cy, cz, m, w3, nelv, lx);
}

#define VORK_CPU_SET_CONVECT_RST_LX(N)                                                             \
  template void cpu_set_convect_rst_lx<N>(double*, double*, double*, const double*, const double*, \
                                          const double*, const opr_metrics_t&, const double*,      \
                                          int32_t);
// These instantiations give other units symbols to link to, because the template body is defined
// here.
VORK_CPU_SET_CONVECT_RST_LX(2)
VORK_CPU_SET_CONVECT_RST_LX(3)
VORK_CPU_SET_CONVECT_RST_LX(4)
VORK_CPU_SET_CONVECT_RST_LX(5)
VORK_CPU_SET_CONVECT_RST_LX(6)
VORK_CPU_SET_CONVECT_RST_LX(7)
VORK_CPU_SET_CONVECT_RST_LX(8)
VORK_CPU_SET_CONVECT_RST_LX(9)
VORK_CPU_SET_CONVECT_RST_LX(10)
VORK_CPU_SET_CONVECT_RST_LX(11)
VORK_CPU_SET_CONVECT_RST_LX(12)
VORK_CPU_SET_CONVECT_RST_LX(13)
VORK_CPU_SET_CONVECT_RST_LX(14)
VORK_CPU_SET_CONVECT_RST_LX(15)
VORK_CPU_SET_CONVECT_RST_LX(16)
VORK_CPU_SET_CONVECT_RST_LX(17)
VORK_CPU_SET_CONVECT_RST_LX(18)
#undef VORK_CPU_SET_CONVECT_RST_LX

namespace {

// Index 0 is order 2 and index 16 is order 18, matching the subtraction at the call.
constexpr auto fixed = opr_fixed_table<cpu_lx18_min_order, cpu_lx18_max_order>(
    []<int N>() { return &cpu_set_convect_rst_lx<N>; });

}  // namespace

void opr_cpu_set_convect_rst(double* cr, double* cs, double* ct, const double* cx, const double* cy,
                             const double* cz, const space_t& Xh, const coef_t& coef) {
  ax_helm_check_space(Xh, "opr_cpu_set_convect_rst");
  const int32_t nelv = coef.msh->nelv;
  // The point count comes from Xh but the metric terms from coef, so coef's arrays must hold
  // Xh.lx^3 values per element; otherwise q would pair points of different elements.
  const opr_metrics_t m = opr_metrics_at(coef, 0);
  const int32_t order = cpu_lx18_order(Xh.lx);
  opr_report_kernel({opr_kernel::set_convect_rst, false, order, cr, cx});
  // Order 0 means that lx lies outside 2..18 and must not index the table.
  if (order > 0)
    fixed[order - cpu_lx18_min_order](cr, cs, ct, cx, cy, cz, m, Xh.weight3.data(), nelv);
  else
    cpu_set_convect_rst_lx(cr, cs, ct, cx, cy, cz, m, Xh.weight3.data(), nelv, Xh.lx);
}

}  // namespace vork
