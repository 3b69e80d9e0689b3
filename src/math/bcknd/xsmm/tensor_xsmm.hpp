#pragma once
// Tensor-product kernels of the small-matrix backend as sequences of dense products: A along
// the first index (one product), B along the second (one product per slab), C along the
// third (one product). Every product goes through mxm. Element blocks hold n^3 values (n^2 in
// 2-D), first index fastest; A is nv x nu, Bt and Ct are the nu x nv transposes of B and C.
//
// Work arrays of nu*nu*nv + 1 and nv*nv*nu + 1 doubles come from the heap once per call and are
// reused for every element (one array for the 2-D product).
#include <cstdint>

namespace vork {

/// v_e = (C x B x A) u_e for e = 0..nelv-1; u_e at e*nu^3, v_e at e*nv^3.
void tnsr3d_xsmm(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                 const double* Bt, const double* Ct, int32_t nelv);
/// The same product in place: element e's nu^3 inputs at e*nu^3 become its nv^3 outputs at
/// e*nv^3. Elements run first to last when nv <= nu and last to first when nv > nu, so no
/// output overwrites an unread input; v holds nelv*max(nu^3, nv^3) values.
void tnsr1_3d_xsmm(double* v, int32_t nv, int32_t nu, const double* A, const double* Bt,
                   const double* Ct, int32_t nelv);
/// v = (C x B x A) u on one element.
void tnsr3d_el_xsmm(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                    const double* Bt, const double* Ct);
/// v = (B x A) u on one 2-D element: v(i, j) = sum_ab A(i, a) B(j, b) u(a, b).
void tnsr2d_el_xsmm(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                    const double* Bt);

}  // namespace vork
