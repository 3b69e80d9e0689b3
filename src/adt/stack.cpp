/*
 * Computes the power-of-two capacity a stack starts with, for init and for the first push onto
 * unallocated storage, and instantiates the stack template for eight item types.
 */
#include "adt/stack.hpp"

#include "common/utils_error.hpp"

namespace vork {

namespace stack_detail {

int32_t initial_capacity(std::optional<int32_t> size) {
  constexpr int32_t default_size = 32;
  int32_t n = default_size;
  if (size.has_value()) {
    if (*size >= 1) {
      n = *size;
    } else {
      vork_warning("Invalid stack size, using default");
    }
  }
  // 2^30 is the largest power of two an int32_t holds; a larger n would overflow the doubling
  // below, which turns 33 into 64.
  assert(n <= (int32_t{1} << 30) && "stack beyond 2^30 positions");
  int32_t cap = 1;
  while (cap < n) cap *= 2;
  return cap;
}

}  // namespace stack_detail

template class stack_t<int32_t>;
template class stack_t<int64_t>;
template class stack_t<double>;
template class stack_t<tuple_i4_t>;
template class stack_t<tuple4_i4_t>;
template class stack_t<tuple_i4r8_t>;
template class stack_t<tuple_2i4r8_t>;
template class stack_t<point_t>;

}  // namespace vork
