#pragma once
// Transposed weak derivative, element by element:
//   dtx = Dr^T((x * w3) * dr) + Ds^T((x * w3) * ds) + Dt^T((x * w3) * dt),
// with the metric triple of one physical direction ((drdx, dsdx, dtdx) for x, ...). Shared
// points are not combined; neither the mass matrix nor jacinv is applied.
//
// dtx and x hold the elements of the range only (element e_start first); dr, ds, dt are
// whole-mesh arrays read from element e_start on. dtx may be the same array as x.
//
// Summation orders: the fixed-order member cpu_cdtp_lx<N> (N = 2..14) writes the r sum out
// from its first product and adds the products of the s and t sums one by one onto dtx; the
// generic member starts every sum from 0.0 and adds the finished s and t sums to dtx once.
#include <cstdint>

namespace vork {

class coef_t;

/// Elements e_start..e_end (from 0, inclusive) of coef's mesh: the one-element path when
/// e_start = e_end, the element-range path otherwise (an empty range writes nothing). Stops
/// unless coef's space is 3-D with lx = ly = lz.
void opr_cpu_cdtp(double* dtx, const double* x, const double* dr, const double* ds,
                  const double* dt, const coef_t& coef, int32_t e_start, int32_t e_end);
/// One element: dtx and x hold its lxyz values, e picks the metric block.
void cpu_cdtp_el(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
                 const coef_t& coef, int32_t e);
/// n elements from e_start; n < 1 writes nothing.
void cpu_cdtp(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
              const coef_t& coef, int32_t e_start, int32_t n);

/// Fixed-order member, N = 2..14: two work arrays of N^3 values on the stack.
template <int N>
void cpu_cdtp_lx(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
                 const double* dxt, const double* dyt, const double* dzt, const double* w3,
                 int32_t n);
/// Generic member, any lx: two work arrays from the heap per call (also when n < 1).
void cpu_cdtp_lx(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
                 const double* dxt, const double* dyt, const double* dzt, const double* w3,
                 int32_t n, int32_t lx);
/// The fixed-order member for lx = 2..14, the generic one otherwise; reports the choice
/// through opr_kernel_hook as an element-range call.
void cpu_cdtp_kernel(double* dtx, const double* x, const double* dr, const double* ds,
                     const double* dt, const double* dxt, const double* dyt, const double* dzt,
                     const double* w3, int32_t n, int32_t lx);

}  // namespace vork
