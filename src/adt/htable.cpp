#include "adt/htable.hpp"

#include "common/utils_error.hpp"

namespace vork {

int32_t htable_probe_bound(int32_t size) {
  // log of 1/0 would be undefined once cast to an integer: a table without slots probes
  // nothing.
  if (size <= 0) return -1;
  // Each step rounded to single precision, as the probe counts of existing tables assume.
  const float q = 1.0f / static_cast<float>(size);
  const float l = std::log(q);
  const float r = l / -0.5108256f;
  return static_cast<int32_t>(r);
}

namespace htable_detail {
void not_allocated() { vork_error("Hash table not allocated"); }
}  // namespace htable_detail

// The combinations the framework uses, compiled once here.
template class htable_t<int32_t, int32_t>;
template class htable_t<int64_t, int64_t>;
template class htable_t<double, double>;
template class htable_t<point_t, point_t>;
template class htable_t<tuple_i4_t, tuple_i4_t>;
template class htable_t<tuple4_i4_t, tuple4_i4_t>;
template class htable_t<h_cptr_t, h_cptr_t>;

}  // namespace vork
