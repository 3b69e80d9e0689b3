#pragma once
// Convective term, element by element: du = vx du/dx + vy du/dy + vz du/dz, as
//   du = jacinv * ((vx * X + vy * Y) + vz * Z),  X = (drdx * ur + dsdx * us) + dtdx * ut,
// Y and Z alike with the y and z metrics, ur, us, ut the reference derivatives of u.
// Element-local and pointwise: shared points are not combined, nothing is weighted.
//
// du, u, vx, vy, vz hold the elements of the range only (element e_start first); the metrics
// and jacinv are whole-mesh arrays read from element e_start on. u is read in full before du
// is written, so du may be the same array as u.
//
// The fixed-order member cpu_conv1_lx<N> (N = 2..14) writes each derivative sum out from its
// first product; the generic member starts each from 0.0 (they differ at most in the sign of
// a zero).
#include <cstdint>

#include "math/bcknd/cpu/opr_cpu.hpp"

namespace vork {

class coef_t;
class space_t;

/// The nine metric arrays grouped by physical direction.
using conv1_metrics_t = opr_metrics_t;

/// Elements e_start..e_end (from 0, inclusive) of coef's mesh on the space Xh: the
/// one-element path when e_start = e_end, the element-range path otherwise (an empty range
/// writes nothing). Stops unless Xh is 3-D with lx = ly = lz.
void opr_cpu_conv1(double* du, const double* u, const double* vx, const double* vy,
                   const double* vz, const space_t& Xh, const coef_t& coef, int32_t e_start,
                   int32_t e_end);
/// One element: the arrays hold its lxyz values, e picks the metric block.
void cpu_conv1_el(double* du, const double* u, const double* vx, const double* vy, const double* vz,
                  const space_t& Xh, const coef_t& coef, int32_t e);
/// n elements from e_start; n < 1 writes nothing.
void cpu_conv1(double* du, const double* u, const double* vx, const double* vy, const double* vz,
               const space_t& Xh, const coef_t& coef, int32_t e_start, int32_t n);

/// Fixed-order member, N = 2..14: three work arrays of N^3 values on the stack.
template <int N>
void cpu_conv1_lx(double* du, const double* u, const double* vx, const double* vy, const double* vz,
                  const double* dx, const double* dy, const double* dz, const conv1_metrics_t& m,
                  const double* jacinv, int32_t n);
/// Generic member, any lx: three work arrays from the heap per call (also when n < 1).
void cpu_conv1_lx(double* du, const double* u, const double* vx, const double* vy, const double* vz,
                  const double* dx, const double* dy, const double* dz, const conv1_metrics_t& m,
                  const double* jacinv, int32_t n, int32_t lx);
/// The fixed-order member for lx = 2..14, the generic one otherwise; reports the choice
/// through opr_kernel_hook as an element-range call.
void cpu_conv1_kernel(double* du, const double* u, const double* vx, const double* vy,
                      const double* vz, const double* dx, const double* dy, const double* dz,
                      const conv1_metrics_t& m, const double* jacinv, int32_t n, int32_t lx);

}  // namespace vork
