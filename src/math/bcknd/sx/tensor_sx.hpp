#pragma once
// Vector-machine tensor-product kernels, the same arguments and results as the CPU ones
// (math/bcknd/cpu/tensor_cpu.hpp): A is nv x nu and acts in r, Bt and Ct (nu x nv) are the
// transposes of the matrices acting in s and t. Every kernel runs the contractions r, s, t in
// that order, each sum from 0.0 in increasing summation index. The size-specialised kernels
// (nu = 4; nu = 2 with nv = 4; in place 4 -> 2) run each contraction over all elements at
// once, the element index innermost, with whole-field scratch; the generic ones go element
// by element with one element's scratch. Scratch comes from the heap on every call (also
// for no elements) and is released before return.
#include <cstdint>

#include "math/bcknd/cpu/tensor_cpu.hpp"

namespace vork {

/// v(:, e) = (C x B x A) u(:, e) for elements 0..nelv-1 (nv^3 and nu^3 values per element).
void tnsr3d_sx(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
               const double* Bt, const double* Ct, int32_t nelv);
/// In place: nu^3 values per element in, nv^3 out, both packed from the start of v, which
/// holds max(nu, nv)^3 values per element; values beyond nv^3 nelv are left as they were.
void tnsr1_3d_sx(double* v, int32_t nv, int32_t nu, const double* A, const double* Bt,
                 const double* Ct, int32_t nelv);
/// The product on one element, any nu and nv (always the generic contractions).
void tnsr3d_el_sx(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                  const double* Bt, const double* Ct);
/// One 2-D element through mxm: v (nv x nv) = (A u) Bt.
void tnsr2d_el_sx(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                  const double* Bt);

/// The kernel tnsr3d_sx runs: nu 2 with nv 4, then nu 4 (any nv), else the generic one.
tnsr3d_kernel tnsr3d_sx_choice(int32_t nv, int32_t nu);
/// The kernel tnsr1_3d_sx runs: nu 4 with nv 2, else the generic one.
tnsr1_3d_kernel tnsr1_3d_sx_choice(int32_t nv, int32_t nu);

}  // namespace vork
