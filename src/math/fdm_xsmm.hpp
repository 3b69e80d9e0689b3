#pragma once
// The fast-diagonalisation apply of the small-matrix backend: the steps of fdm_do_fast_cpu
// with the tensor kernels of math/bcknd/xsmm (every product through mxm).
#include <cstdint>

namespace vork {

/// e, r, s, d as for fdm_do_fast_cpu: per element e = (S_3 x S_2 x S_1) diag(d)
/// (S_3^T x S_2^T x S_1^T) r (2-D without the third factor when ldim is not 3); slot 0 of s
/// holds S_d, slot 1 its transpose. On return r holds the scaled intermediate.
void fdm_do_fast_xsmm(double* e, double* r, const double* s, const double* d, int32_t nl,
                      int32_t ldim, int32_t nelv);

}  // namespace vork
