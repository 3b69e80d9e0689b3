/*
 * Stages one field with the element index moved from slowest to fastest. init fixes local_count,
 * and fill and copy pass it to the same transpose in opposite directions; before init it is all
 * zero, so nothing moves.
 */
#include "io/buffer/buffer_4d.hpp"

#include "math/vector.hpp"

namespace vork {

void buffer_4d_t::init(bool precision, int32_t, int32_t glb_nelv, int32_t offset_el,
                       int32_t nelv, int32_t lx, int32_t ly, int32_t lz) {
  set_precision(precision);
  const int64_t n = static_cast<int64_t>(nelv) * lx * ly * lz;
  if (precision)
    values_double.allocate(n);
  else
    values_single.allocate(n);
  global_shape = {glb_nelv, lx, ly, lz};
  local_start = {offset_el, 0, 0, 0};
  local_count = {nelv, lx, ly, lz};
}

void buffer_4d_t::fill(const double* x, int32_t) {
  // With nelv = 2, lx = 2 and ly = lz = 1, x0 x1 x2 x3 is stored as x0 x2 x1 x3.
  if (dp_precision())
    buffer_4d_transpose<true>(values_double.data.get(), x, local_count);
  else
    buffer_4d_transpose<true>(values_single.data.get(), x, local_count);
}

void buffer_4d_t::copy(vector_t& v) {
  if (dp_precision())
    buffer_4d_transpose<false>(values_double.data.get(), v.x(), local_count);
  else
    buffer_4d_transpose<false>(values_single.data.get(), v.x(), local_count);
}

}  // namespace vork
