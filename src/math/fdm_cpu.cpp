/*
 * Binds the shared element loop to the CPU tensor kernels; r is overwritten while e is formed.
 */
#include "math/fdm_cpu.hpp"

#include "math/bcknd/cpu/tensor_cpu.hpp"

namespace vork {

void fdm_do_fast_cpu(double* e, double* r, const double* s, const double* d, int32_t nl,
                     int32_t dim, int32_t nelv) {
  fdm_do_fast_with(tnsr3d_el_cpu, tnsr2d_el_cpu, e, r, s, d, nl, dim, nelv);
}

}  // namespace vork
