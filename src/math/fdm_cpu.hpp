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

/// The element loop of the apply with the one-element 3-D and 2-D tensor kernels of a backend
/// (argument lists of tnsr3d_el_cpu and tnsr2d_el_cpu); dim other than 3 takes the 2-D path.
/// On return r holds the scaled intermediate of the first transform.
template <class Tnsr3dEl, class Tnsr2dEl>
void fdm_do_fast_with(Tnsr3dEl tnsr3d_el, Tnsr2dEl tnsr2d_el, double* e, double* r,
                      const double* s, const double* d, int32_t nl, int32_t dim, int32_t nelv) {
  const int64_t nn = static_cast<int64_t>(nl) * nl;
  const int64_t box = dim == 3 ? nn * nl : nn;
  for (int32_t el = 0; el < nelv; ++el) {
    // Slot 0 of direction dir holds S, slot 1 its transpose.
    const auto S = [&](int32_t dir, int32_t slot) { return s + nn * (slot + 2 * (dir + dim * el)); };
    double* eb = e + box * el;
    double* rb = r + box * el;
    const double* db = d + box * el;
    if (dim == 3) {
      tnsr3d_el(eb, nl, rb, nl, S(0, 1), S(1, 0), S(2, 0));
      for (int64_t p = 0; p < box; ++p) rb[p] = eb[p] * db[p];
      tnsr3d_el(eb, nl, rb, nl, S(0, 0), S(1, 1), S(2, 1));
    } else {
      tnsr2d_el(eb, nl, rb, nl, S(0, 1), S(1, 0));
      for (int64_t p = 0; p < box; ++p) rb[p] = eb[p] * db[p];
      tnsr2d_el(eb, nl, rb, nl, S(0, 0), S(1, 1));
    }
  }
}

}  // namespace vork
