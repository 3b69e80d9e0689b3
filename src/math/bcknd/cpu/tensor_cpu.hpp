#pragma once
// CPU tensor-product kernels. Element data are n^3 values per element (first index fastest);
// A is nv x nu and acts in r, Bt and Ct (nu x nv) are the transposes of the matrices acting in
// s and t: v(a, b, c) = sum_ijk A(a, i) Bt(j, b) Ct(k, c) u(i, j, k).
//
// Every kernel runs three stages (r, s, t), each a sum over nu products in ascending order of
// the summed index, every product rounded before it is added. A sum written out term by term
// starts from the first product; a loop sum starts from 0.0. The two agree bit for bit except
// that products all -0 give -0 written out and +0 from a loop.
#include <cstdint>

namespace vork {

// ---- The four dispatchers (what host-only callers use) ----

/// v(:, e) = (C x B x A) u(:, e) for nelements elements (nv^3 and nu^3 values per element).
void tnsr3d_cpu(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                const double* Bt, const double* Ct, int32_t nelements);
/// The product on one element.
void tnsr3d_el_cpu(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                   const double* Bt, const double* Ct);
/// In place over nelements elements: nu^3 values per element in, nv^3 out, both packed from
/// the start of v, which holds max(nu, nv)^3 values per element.
void tnsr1_3d_cpu(double* v, int32_t nv, int32_t nu, const double* A, const double* Bt,
                  const double* Ct, int32_t nelements);
/// Two-dimensional product on one element through mxm: v = A u Bt (nv^2 and nu^2 values).
void tnsr2d_el_cpu(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                   const double* Bt);

// ---- Kernel choices, as pure functions of the sizes ----

enum class tnsr3d_kernel { nu2nv4, nu4, nvnu };
enum class tnsr1_3d_kernel { nu4nv2, nvnu };
enum class tnsr3d_el_kernel { square_n, square_generic, point_n, point_generic, nvnu };

/// The one-element kernel and, for the fixed-size ones, its size (0 for the generic ones).
struct tnsr3d_el_choice {
  tnsr3d_el_kernel kernel;
  int32_t size;
  friend bool operator==(const tnsr3d_el_choice&, const tnsr3d_el_choice&) = default;
};

tnsr3d_kernel tnsr3d_cpu_choice(int32_t nv, int32_t nu);
tnsr1_3d_kernel tnsr1_3d_cpu_choice(int32_t nv, int32_t nu);
tnsr3d_el_choice tnsr3d_el_cpu_choice(int32_t nv, int32_t nu);

// ---- The kernels behind the dispatchers (callers use the dispatchers; tests and benchmarks
// ---- reach the kernels directly) ----

/// Square one-element kernel of fixed size N = 2..14: sums written out, work on the stack.
template <int N>
void tnsr3d_el_n_cpu(double* v, const double* u, const double* A, const double* Bt,
                     const double* Ct);
/// Square one-element kernel of any size n: loop sums, work from the heap per call.
void tnsr3d_el_n_cpu(double* v, const double* u, const double* A, const double* Bt,
                     const double* Ct, int32_t n);
/// Point kernel (nv = 1) of fixed size NU = 4, 6, 8, 10, 12: sums written out, stack work.
template <int NU>
void tnsr3d_el_1_cpu(double* v, const double* u, const double* A, const double* Bt,
                     const double* Ct);
/// Point kernel of any nu: loop sums, work from the heap per call.
void tnsr3d_el_1_nu_cpu(double* v, const double* u, int32_t nu, const double* A,
                        const double* Bt, const double* Ct);
/// One element, any nv and nu: loop sums, work from the heap per call.
void tnsr3d_el_nvnu_cpu(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                        const double* Bt, const double* Ct);

/// Element loops. nu = 2 -> nv = 4 on the stack; nu = 4 with any nv (work from the heap once
/// per call); the generic one (work from the heap once per call). Stages r and t of the first
/// two are written out, stage s is a loop.
void tnsr3d_nu2nv4_cpu(double* v, const double* u, const double* A, const double* Bt,
                       const double* Ct, int32_t nelements);
void tnsr3d_nu4_cpu(double* v, int32_t nv, const double* u, const double* A, const double* Bt,
                    const double* Ct, int32_t nelements);
void tnsr3d_nvnu_cpu(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                     const double* Bt, const double* Ct, int32_t nelements);

/// In-place element loops: 4 -> 2 (first to last, stage s a loop) and any sizes (growing runs
/// last element first, otherwise first to last; work from the heap once per call).
void tnsr1_3d_nu4nv2_cpu(double* v, const double* A, const double* Bt, const double* Ct,
                         int32_t nelements);
void tnsr1_3d_nvnu_cpu(double* v, int32_t nv, int32_t nu, const double* A, const double* Bt,
                       const double* Ct, int32_t nelements);

}  // namespace vork
