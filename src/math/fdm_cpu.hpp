#pragma once
// The CPU apply of the fast-diagonalisation solver: per element, e = S diag(d) S^T r with
// S = S_t x S_s x S_r the element's eigenvector bases, through two tensor-product transforms.
#include <cstdint>

namespace vork {

/// e, r: nl^dim values per element in box layout; s: the eigenvector slots of fdm_t
/// (nl*nl x 2 x dim x nelv), d: the reciprocal eigenvalue sums (nl^dim x nelv). r is used as
/// the intermediate and destroyed. Allocates nothing for nl <= 14.
void fdm_do_fast_cpu(double* e, double* r, const double* s, const double* d, int32_t nl,
                     int32_t dim, int32_t nelv);

}  // namespace vork
