/*
 * Runs the shared element loop with the small-matrix tensor kernels; ldim other than 3 takes the
 * 2-D path.
 */
#include "math/fdm_xsmm.hpp"

#include "math/bcknd/xsmm/tensor_xsmm.hpp"
#include "math/fdm_cpu.hpp"

namespace vork {

void fdm_do_fast_xsmm(double* e, double* r, const double* s, const double* d, int32_t nl,
                      int32_t ldim, int32_t nelv) {
  fdm_do_fast_with(tnsr3d_el_xsmm, tnsr2d_el_xsmm, e, r, s, d, nl, ldim, nelv);
}

}  // namespace vork
