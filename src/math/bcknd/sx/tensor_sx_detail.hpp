#pragma once
// The kernels behind the vector-machine tensor dispatchers (callers use tensor_sx.hpp; tests
// and benchmarks reach these directly). Arguments as the dispatchers', less the sizes the
// name fixes.
#include <cstdint>

namespace vork {

/// nu = 2, nv = 4, all elements per contraction (scratch 16 and 32 values per element).
void tnsr3d_nu2nv4_sx(double* v, const double* u, const double* A, const double* Bt,
                      const double* Ct, int32_t nelv);
/// nu = 4, any nv, all elements per contraction (scratch 16 nv and 4 nv^2 per element).
void tnsr3d_nu4_sx(double* v, int32_t nv, const double* u, const double* A, const double* Bt,
                   const double* Ct, int32_t nelv);
/// Any sizes, element by element.
void tnsr3d_nvnu_sx(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                    const double* Bt, const double* Ct, int32_t nelv);
/// In place 4 -> 2, all elements per contraction: the whole input is read (r) before any
/// output is written (t).
void tnsr1_3d_nu4nv2_sx(double* v, const double* A, const double* Bt, const double* Ct,
                        int32_t nelv);
/// In place, any sizes, element by element: first to last, last to first when growing.
void tnsr1_3d_nvnu_sx(double* v, int32_t nv, int32_t nu, const double* A, const double* Bt,
                      const double* Ct, int32_t nelv);

}  // namespace vork
