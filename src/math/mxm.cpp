/*
 * Forms dense matrix products by handing the caller's arrays and sizes directly to the BLAS
 * routine of the matching precision.
 */
#include "math/mxm.hpp"

#include "common/utils_error.hpp"
#include "math/blas_lapack.hpp"

namespace vork {

void mxm(const double* a, int32_t p, const double* b, int32_t q, double* c, int32_t r) {
  mxm_blas_dp(a, p, b, q, c, r);
}

void mxm_blas_dp(const double* a, int32_t p, const double* b, int32_t q, double* c, int32_t r) {
  const double one = 1.0;
  const double zero = 0.0;
  // BLAS takes the outer sizes p and r before the inner size q, unlike the argument list here.
  // With beta zero c is not read, so it may be uninitialized. The trailing ones are the Fortran
  // lengths of the two character arguments.
  dgemm_("N", "N", &p, &r, &q, &one, a, &p, b, &q, &zero, c, &p, 1, 1);
}

void mxm_blas_sp(const float* a, int32_t p, const float* b, int32_t q, float* c, int32_t r) {
  const float one = 1.0f;
  const float zero = 0.0f;
  sgemm_("N", "N", &p, &r, &q, &one, a, &p, b, &q, &zero, c, &p, 1, 1);
}

void mxm_blas_qp(const long double*, int32_t, const long double*, int32_t, long double*, int32_t) {
  vork_error("Not implemented yet!");
}

void mxm_libxsmm_dp(const double*, int32_t, const double*, int32_t, double*, int32_t) {}

void mxm_libxsmm_sp(const float*, int32_t, const float*, int32_t, float*, int32_t) {}

void mxm_libxsmm_qp(const long double*, int32_t, const long double*, int32_t, long double*,
                    int32_t) {
  vork_error("Not implemented yet!");
}

}  // namespace vork
