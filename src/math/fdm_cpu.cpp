#include "math/fdm_cpu.hpp"

#include "math/bcknd/cpu/tensor_cpu.hpp"

namespace vork {

void fdm_do_fast_cpu(double* e, double* r, const double* s, const double* d, int32_t nl,
                     int32_t dim, int32_t nelv) {
  const int64_t nn = static_cast<int64_t>(nl) * nl;
  const int64_t box = dim == 3 ? nn * nl : nn;
  for (int32_t el = 0; el < nelv; ++el) {
    // Slot 0 of direction dir holds S, slot 1 its transpose.
    const auto S = [&](int32_t dir, int32_t slot) { return s + nn * (slot + 2 * (dir + dim * el)); };
    double* eb = e + box * el;
    double* rb = r + box * el;
    const double* db = d + box * el;
    if (dim == 3) {
      tnsr3d_el_cpu(eb, nl, rb, nl, S(0, 1), S(1, 0), S(2, 0));
      for (int64_t p = 0; p < box; ++p) rb[p] = eb[p] * db[p];
      tnsr3d_el_cpu(eb, nl, rb, nl, S(0, 0), S(1, 1), S(2, 1));
    } else {
      tnsr2d_el_cpu(eb, nl, rb, nl, S(0, 1), S(1, 0));
      for (int64_t p = 0; p < box; ++p) rb[p] = eb[p] * db[p];
      tnsr2d_el_cpu(eb, nl, rb, nl, S(0, 0), S(1, 1));
    }
  }
}

}  // namespace vork
