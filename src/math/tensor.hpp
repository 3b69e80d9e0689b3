#pragma once
// Tensor-product operations on element data, in sum-factorised form: one small matrix per
// reference direction, applied one direction after the other. Element arrays hold n^3 values
// per element (n^2 in 2-D), first index fastest; A is nv x nu (acting in r), Bt and Ct are the
// nu x nv transposes of the matrices acting in s and t. Sizes are the caller's contract.
#include <cstdint>

namespace vork {

/// v(:, e) = (C x B x A) u(:, e) for each of nelements elements; nothing when nelements is 0.
void tnsr3d(double* v, int32_t nv, const double* u, int32_t nu, const double* A, const double* Bt,
            const double* Ct, int32_t nelements);
/// The product on one element (nv^3 and nu^3 values).
void tnsr3d_el(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
               const double* Bt, const double* Ct);
/// For i = 0..n-1: the product with the i-th matrices (A + i nv nu, Bt and Ct + i nu nv) on
/// element el_list[i] of u (element numbers from 0), written to v + i nv^3; list order.
void tnsr3d_el_list(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                    const double* Bt, const double* Ct, const int32_t* el_list, int32_t n);
/// In place over nelements elements: nu^3 values per element in, nv^3 out, both packed from
/// the start of v (max(nu, nv)^3 values per element); nothing when nelements is 0.
void tnsr1_3d(double* v, int32_t nv, int32_t nu, const double* A, const double* Bt,
              const double* Ct, int32_t nelements);
/// Two-dimensional product on one element: v(a, b) = sum_ij A(a, i) u(i, j) Bt(j, b).
void tnsr2d_el(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
               const double* Bt);
/// The one-element product through three mxm calls; w (nu nv^2 values) is destroyed and v
/// must hold max(nv^3, nv nu^2) values, as it also receives the first intermediate.
void tnsr3d_mxm(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                const double* Bt, const double* Ct, double* w);
/// value = sum_ijk hr(i) hs(j) ht(k) u(i, j, k) over one element of n^3 values.
void triple_tensor_product_scalar(double& value, const double* u, int32_t n, const double* hr,
                                  const double* hs, const double* ht);
/// values[0..2]: the scalar evaluation of u1, u2, u3 with the same weights, in that order.
void triple_tensor_product_vector(double* values, const double* u1, const double* u2,
                                  const double* u3, int32_t n, const double* hr, const double* hs,
                                  const double* ht);
/// s(i, j, k) += h1(i) (h2(j) h3(k)) over the nx x ny x nz array s.
void tnsr_add_outer(double* s, const double* h1, const double* h2, const double* h3, int32_t nx,
                    int32_t ny, int32_t nz);
/// a (na x nb) = transpose of b (nb x na); a and b are distinct.
void trsp(double* a, int32_t na, const double* b, int32_t nb);
/// Transposes the n x n matrix a in place.
void trsp_inplace(double* a, int32_t n);

/// Device entry points: no device backend in this build, they stop the run.
[[noreturn]] void tnsr3d_device(void* v_d, int32_t nv, void* u_d, int32_t nu, void* A_d,
                                void* Bt_d, void* Ct_d, int32_t nelements);
[[noreturn]] void tnsr3d_el_list_device(void* v_d, int32_t nv, void* u_d, int32_t nu, void* A_d,
                                        void* Bt_d, void* Ct_d, void* el_list_d, int32_t n);

}  // namespace vork
