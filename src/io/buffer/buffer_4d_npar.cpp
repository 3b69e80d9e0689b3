/*
 * Stages several fields in one allocation, one slot per call. fill and copy both draw their slot
 * from next_slot, whose counter is shared, so the order of calls alone decides which parameter a
 * field becomes.
 */
#include "io/buffer/buffer_4d_npar.hpp"

#include "io/buffer/buffer_4d.hpp"
#include "math/vector.hpp"

namespace vork {

namespace buffer_4d_npar {
int32_t npar = 0;
int32_t nthpar = 0;
}  // namespace buffer_4d_npar

void buffer_4d_npar_t::init(bool precision, int32_t k, int32_t glb_nelv, int32_t offset_el,
                            int32_t nelv, int32_t lx, int32_t ly, int32_t lz) {
  // This restarts the count for other instances too, so finish one buffer's calls before
  // initialising the next.
  buffer_4d_npar::nthpar = 0;
  buffer_4d_npar::npar = k;
  set_precision(precision);
  const int64_t n = static_cast<int64_t>(nelv) * lx * ly * lz * k;
  if (precision)
    values_double.allocate(n);
  else
    values_single.allocate(n);
  global_shape = {glb_nelv, lx, ly, lz, k};
  local_start = {offset_el, 0, 0, 0, 0};
  local_count = {nelv, lx, ly, lz, k};
}

int64_t buffer_4d_npar_t::next_slot() {
  ++buffer_4d_npar::nthpar;
  // With npar = 2 successive calls give 0, 1, then -1 until the next init.
  if (buffer_4d_npar::nthpar > buffer_4d_npar::npar) return -1;
  return buffer_4d_npar::nthpar - 1;
}

void buffer_4d_npar_t::fill(const double* x, int32_t) {
  const int64_t slot = next_slot();
  // An instance never initialised has no array to use, whatever the shared counter says.
  if (slot < 0 || !(dp_precision() ? values_double.allocated() : values_single.allocated()))
    return;
  // With 5 elements of 4*4*4 points a slot has 320 values, so slot 2 starts at 640.
  const int64_t at = slot * slot_size();
  if (dp_precision())
    buffer_4d_transpose<true>(values_double.data.get() + at, x, block());
  else
    buffer_4d_transpose<true>(values_single.data.get() + at, x, block());
}

void buffer_4d_npar_t::copy(vector_t& v) {
  // After npar fills the count is used up, and a copy leaves v unchanged.
  const int64_t slot = next_slot();
  // An instance never initialised has no array to use, whatever the shared counter says.
  if (slot < 0 || !(dp_precision() ? values_double.allocated() : values_single.allocated()))
    return;
  const int64_t at = slot * slot_size();
  if (dp_precision())
    buffer_4d_transpose<false>(values_double.data.get() + at, v.x(), block());
  else
    buffer_4d_transpose<false>(values_single.data.get() + at, v.x(), block());
}

}  // namespace vork
