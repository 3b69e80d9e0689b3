#pragma once
// Derivative of a field along one physical direction, on every element of a mesh.
//
// du = ((Dr u * dr + Ds u * ds) + Dt u * dt) * jacinv at each point, Dr u, Ds u, Dt u the
// reference derivatives by the space's dx, dy, dz; (dr, ds, dt) = (drdx, dsdx, dtdx) gives
// du/dx, the y and z triples du/dy and du/dz. The fixed-order member cpu_dudxyz_lx<N>
// (N = 2..14) writes each derivative sum out from its first product; the generic member
// starts each from 0.0 (the two differ at most in the sign of a zero). du never shares
// storage with the inputs.
#include <cstdint>

namespace vork {

class coef_t;

/// du/dx (or y, z by the metric triple) on all nelv elements of coef's mesh. Stops unless the
/// space is 3-D with lx = ly = lz.
void opr_cpu_dudxyz(double* du, const double* u, const double* dr, const double* ds,
                    const double* dt, const coef_t& coef);

/// Fixed-order member, N = 2..14: one work array of N^3 values on the stack.
template <int N>
void cpu_dudxyz_lx(double* du, const double* u, const double* dr, const double* ds,
                   const double* dt, const double* dx, const double* dy, const double* dz,
                   const double* jacinv, int32_t nelv);
/// Generic member, any lx: one work array from the heap per call (also when nelv = 0).
void cpu_dudxyz_lx(double* du, const double* u, const double* dr, const double* ds,
                   const double* dt, const double* dx, const double* dy, const double* dz,
                   const double* jacinv, int32_t nelv, int32_t lx);
/// The fixed-order member for lx = 2..14, the generic one otherwise; reports the choice
/// through opr_kernel_hook.
void cpu_dudxyz_kernel(double* du, const double* u, const double* dr, const double* ds,
                       const double* dt, const double* dx, const double* dy, const double* dz,
                       const double* jacinv, int32_t nelv, int32_t lx);

}  // namespace vork
