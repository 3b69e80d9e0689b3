/*
 * Computes the three weighted physical derivatives of a field in one sweep over a run of elements.
 * The entry point checks the space, turns an inclusive element range into a count and chooses the
 * one-element or the range dispatcher. Each dispatcher shifts the metric pointers to the first
 * element wanted, reports its choice, and calls a fixed-order member from its table or the generic
 * one. Both paths end in the same element loop, which first fills three work arrays with reference
 * derivatives and then combines them point by point.
 */
#include "math/bcknd/cpu/cpu_opgrad.hpp"

#include <memory>

#include "math/bcknd/cpu/ax_helm_contract_cpu.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

using namespace ax_helm_detail;

namespace {

// The element loop of every member: N > 0 fixes the point count (sums from their first
// product), N = 0 takes lx at run time (sums from 0.0). ur, us, ut hold lx^3 values each.
template <int N>
void opgrad_elements(double* __restrict ux, double* __restrict uy, double* __restrict uz,
                     const double* __restrict u, const double* dx, const double* dy,
                     const double* dz, const opr_metrics_t& m, const double* __restrict w3,
                     int32_t n, int32_t lx_rt, double* __restrict ur, double* __restrict us,
                     double* __restrict ut) {
  const int32_t lx = N > 0 ? N : lx_rt;
  // Orders below 1 leave the results untouched. The generic member relies on this, because its
  // work blocks then hold a single value.
  if (lx < 1) return;
  const int64_t n3 = static_cast<int64_t>(lx) * lx * lx;
  // A copy of the pointers that no store can reach: they stay in registers.
  const opr_metrics_t mt = m;
  for (int32_t e = 0; e < n; ++e) {
    const int64_t off = n3 * e;
    // The work arrays hold the current element only and are indexed by p, while the results and
    // metric terms span the whole run and are indexed by q.
    dir_r<N>(ur, u + off, dx, lx);
    dir_s<N>(us, u + off, dy, lx);
    dir_t<N>(ut, u + off, dz, lx);
    for (int64_t p = 0; p < n3; ++p) {
      const int64_t q = off + p;
      // w3 is indexed by p because the same lx^3 weights serve every element. With w = 0.5, (r, s,
      // t) = (1, 4, 3) and x metric terms (2, 0, 1), ux is 0.5 * ((2 + 0) + 3) = 2.5.
      const double r = ur[p], s = us[p], t = ut[p], w = w3[p];
      ux[q] = w * ((mt.drdx[q] * r + mt.dsdx[q] * s) + mt.dtdx[q] * t);
      uy[q] = w * ((mt.drdy[q] * r + mt.dsdy[q] * s) + mt.dtdy[q] * t);
      // Here the t term is added before the s term, unlike in ux and uy. Floating-point sums
      // depend on their order, so regrouping can change the last bits of uz.
      uz[q] = w * ((mt.drdz[q] * r + mt.dtdz[q] * t) + mt.dsdz[q] * s);
    }
  }
}

}  // namespace

template <int N>
void cpu_opgrad_lx(double* ux, double* uy, double* uz, const double* u, const double* dx,
                   const double* dy, const double* dz, const opr_metrics_t& m, const double* w3,
                   int32_t n) {
  static_assert(N >= cpu_lx18_min_order && N <= cpu_lx18_max_order);
  alignas(64) double ur[N * N * N], us[N * N * N], ut[N * N * N];
  static_assert(sizeof(ur) + sizeof(us) + sizeof(ut) == 3 * N * N * N * sizeof(double));
  // At N = 18 each array holds 5832 values, so the three take 3 * 5832 * 8 = 139968 bytes, about
  // 137 KiB, of the calling thread's stack.
  static_assert(N != 18 || sizeof(ur) + sizeof(us) + sizeof(ut) == 139968);
  opgrad_elements<N>(ux, uy, uz, u, dx, dy, dz, m, w3, n, N, ur, us, ut);
}

void cpu_opgrad_lx(double* ux, double* uy, double* uz, const double* u, const double* dx,
                   const double* dy, const double* dz, const opr_metrics_t& m, const double* w3,
                   int32_t n, int32_t lx) {
  // With lx below 1 each block still gets one value. The blocks start uninitialised, and the
  // element loop reads them only after the dir_ calls for that element.
  const int64_t n3 = lx > 0 ? static_cast<int64_t>(lx) * lx * lx : 1;
  // Three blocks, released in the order ut, us, ur.
  const std::unique_ptr<double[]> ur(new double[n3]);
  const std::unique_ptr<double[]> us(new double[n3]);
  const std::unique_ptr<double[]> ut(new double[n3]);
  opgrad_elements<0>(ux, uy, uz, u, dx, dy, dz, m, w3, n, lx, ur.get(), us.get(), ut.get());
}

// With a count of 1 the element offset stays 0, so u, the results and the pointers in m must all
// start at the wanted element.
template <int N>
void cpu_opgrad_el_lx(double* ux, double* uy, double* uz, const double* u, const double* dx,
                      const double* dy, const double* dz, const opr_metrics_t& m,
                      const double* w3) {
  cpu_opgrad_lx<N>(ux, uy, uz, u, dx, dy, dz, m, w3, 1);
}

void cpu_opgrad_el_lx(double* ux, double* uy, double* uz, const double* u, const double* dx,
                      const double* dy, const double* dz, const opr_metrics_t& m, const double* w3,
                      int32_t lx) {
  cpu_opgrad_lx(ux, uy, uz, u, dx, dy, dz, m, w3, 1, lx);
}

#define VORK_CPU_OPGRAD_LX(N)                                                                \
  template void cpu_opgrad_lx<N>(double*, double*, double*, const double*, const double*,    \
                                 const double*, const double*, const opr_metrics_t&,         \
                                 const double*, int32_t);                                    \
  template void cpu_opgrad_el_lx<N>(double*, double*, double*, const double*, const double*, \
                                    const double*, const double*, const opr_metrics_t&,      \
                                    const double*);
// The member bodies are defined in this source file, so other units link against these
// instantiations; an order added to the range needs a line here too.
VORK_CPU_OPGRAD_LX(2)
VORK_CPU_OPGRAD_LX(3)
VORK_CPU_OPGRAD_LX(4)
VORK_CPU_OPGRAD_LX(5)
VORK_CPU_OPGRAD_LX(6)
VORK_CPU_OPGRAD_LX(7)
VORK_CPU_OPGRAD_LX(8)
VORK_CPU_OPGRAD_LX(9)
VORK_CPU_OPGRAD_LX(10)
VORK_CPU_OPGRAD_LX(11)
VORK_CPU_OPGRAD_LX(12)
VORK_CPU_OPGRAD_LX(13)
VORK_CPU_OPGRAD_LX(14)
VORK_CPU_OPGRAD_LX(15)
VORK_CPU_OPGRAD_LX(16)
VORK_CPU_OPGRAD_LX(17)
VORK_CPU_OPGRAD_LX(18)
#undef VORK_CPU_OPGRAD_LX

namespace {

// Both tables start at order 2, so order 18 sits at index 16. The index must be formed with the
// same minimum that built the table.
constexpr auto range_fixed = opr_fixed_table<cpu_lx18_min_order, cpu_lx18_max_order>(
    []<int N>() { return &cpu_opgrad_lx<N>; });
constexpr auto el_fixed = opr_fixed_table<cpu_lx18_min_order, cpu_lx18_max_order>(
    []<int N>() { return &cpu_opgrad_el_lx<N>; });

}  // namespace

void cpu_opgrad_el(double* ux, double* uy, double* uz, const double* u, const coef_t& coef,
                   int32_t e) {
  const space_t& Xh = *coef.Xh;
  // Only the metric pointers move to element e; u and the results are used from their own start.
  const opr_metrics_t m = opr_metrics_at(coef, e);
  const int32_t order = cpu_lx18_order(Xh.lx);
  opr_report_kernel({opr_kernel::opgrad, true, order, ux, u});
  if (order > 0)
    el_fixed[order - cpu_lx18_min_order](ux, uy, uz, u, Xh.deriv_x.data(), Xh.deriv_y.data(),
                                         Xh.deriv_z.data(), m, Xh.weight3.data());
  else
    cpu_opgrad_el_lx(ux, uy, uz, u, Xh.deriv_x.data(), Xh.deriv_y.data(), Xh.deriv_z.data(), m,
                     Xh.weight3.data(), Xh.lx);
}

void cpu_opgrad(double* ux, double* uy, double* uz, const double* u, const coef_t& coef,
                int32_t e_start, int32_t n) {
  const space_t& Xh = *coef.Xh;
  // An empty range reads no metric array: point at the first element, whatever e_start is.
  const opr_metrics_t m = opr_metrics_at(coef, n > 0 ? e_start : 0);
  const int32_t order = cpu_lx18_order(Xh.lx);
  opr_report_kernel({opr_kernel::opgrad, false, order, ux, u});
  // A count below 1 is still reported and dispatched; the element loop then makes no pass.
  if (order > 0)
    range_fixed[order - cpu_lx18_min_order](ux, uy, uz, u, Xh.deriv_x.data(), Xh.deriv_y.data(),
                                            Xh.deriv_z.data(), m, Xh.weight3.data(), n);
  else
    cpu_opgrad_lx(ux, uy, uz, u, Xh.deriv_x.data(), Xh.deriv_y.data(), Xh.deriv_z.data(), m,
                  Xh.weight3.data(), n, Xh.lx);
}

void opr_cpu_opgrad(double* ux, double* uy, double* uz, const double* u, const coef_t& coef,
                    int32_t e_start, int32_t e_end) {
  ax_helm_check_space(*coef.Xh, "opr_cpu_opgrad");
  // Both ends are inclusive: elements 3 to 5 give n = 3, and e_end = e_start - 1 gives n = 0,
  // which goes to the range path.
  const int32_t n = e_end - e_start + 1;
  if (n == 1)
    cpu_opgrad_el(ux, uy, uz, u, coef, e_start);
  else
    cpu_opgrad(ux, uy, uz, u, coef, e_start, n);
}

}  // namespace vork
