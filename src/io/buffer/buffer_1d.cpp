/*
 * Stages one rank's values as a flat array in their given order. init records the precision and
 * allocates only the matching array; fill and copy choose the array by that same flag, so init has
 * to come first.
 */
#include "io/buffer/buffer_1d.hpp"

#include "math/vector.hpp"

namespace vork {

int64_t buffer_1d_t::value_count(int32_t k, int32_t nelv, int32_t lx, int32_t ly, int32_t lz) {
  // Large blocks of several components pass 2^31 values.
  return static_cast<int64_t>(k) * nelv * lx * ly * lz;
}

void buffer_1d_t::init(bool precision, int32_t k, int32_t glb_nelv, int32_t offset_el,
                       int32_t nelv, int32_t lx, int32_t ly, int32_t lz) {
  set_precision(precision);
  const int64_t n = value_count(k, nelv, lx, ly, lz);
  if (precision)
    values_double.allocate(n);
  else
    values_single.allocate(n);
  // With lx = ly = lz = 8 an element has 512 values, so offset_el 3 gives local_start 1536; k
  // enters only the allocation.
  const int64_t lxyz = static_cast<int64_t>(lx) * ly * lz;
  global_shape = glb_nelv * lxyz;
  local_start = offset_el * lxyz;
  local_count = nelv * lxyz;
}

void buffer_1d_t::fill(const double* x, int32_t n) {
  if (dp_precision()) {
    for (int32_t i = 0; i < n; ++i) values_double.data[i] = x[i];
  } else {
    for (int32_t i = 0; i < n; ++i) values_single.data[i] = static_cast<float>(x[i]);
  }
}

void buffer_1d_t::copy(vector_t& v) {
  // The vector sets the length, not the last fill.
  const int32_t n = v.size();
  double* out = v.x();
  if (dp_precision()) {
    for (int32_t i = 0; i < n; ++i) out[i] = values_double.data[i];
  } else {
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<double>(values_single.data[i]);
  }
}

}  // namespace vork
