#pragma once
// The one dense matrix product of vork: c (p x r) = a (p x q) * b (q x r), column-major with
// leading dimensions p, q and p. c is overwritten. The precision and library variants share
// the argument list; the arrays go to BLAS as they are (no copy, transpose or allocation).
#include <cstdint>

namespace vork {

/// c = a b in double precision (through mxm_blas_dp).
void mxm(const double* a, int32_t p, const double* b, int32_t q, double* c, int32_t r);

/// dgemm with no transposes, alpha 1, beta 0.
void mxm_blas_dp(const double* a, int32_t p, const double* b, int32_t q, double* c, int32_t r);
/// sgemm with no transposes, alpha 1, beta 0.
void mxm_blas_sp(const float* a, int32_t p, const float* b, int32_t q, float* c, int32_t r);
/// Quad precision has no BLAS here: stops with "Not implemented yet!".
[[noreturn]] void mxm_blas_qp(const long double* a, int32_t p, const long double* b, int32_t q,
                              long double* c, int32_t r);

/// No small-matrix library in this build: these return at once and leave c unchanged.
void mxm_libxsmm_dp(const double* a, int32_t p, const double* b, int32_t q, double* c, int32_t r);
void mxm_libxsmm_sp(const float* a, int32_t p, const float* b, int32_t q, float* c, int32_t r);
/// Stops with "Not implemented yet!".
[[noreturn]] void mxm_libxsmm_qp(const long double* a, int32_t p, const long double* b, int32_t q,
                                 long double* c, int32_t r);

}  // namespace vork
