/*
 * Manages a host work array's storage; init frees first because allocate stops on an array that is
 * already allocated.
 */
#include "data_types/host_array.hpp"

#include <algorithm>

#include "common/utils_error.hpp"
#include "math/math.hpp"

namespace vork {

void host_array_t::init(int32_t n) {
  free();
  allocate(n);
  rzero(x_.data(), n);
}

void host_array_t::allocate(int32_t n) {
  if (allocated_) vork_error("Host array already allocated");
  // A negative n creates no values, yet size() reports it unchanged.
  x_.resize(static_cast<std::size_t>(std::max(n, 0)));
  allocated_ = true;
  n_ = n;
}

void host_array_t::free() {
  // Swapping with an empty temporary releases the memory; clear() would keep the capacity.
  aligned_vector<double>().swap(x_);
  allocated_ = false;
  n_ = 0;
}

host_array_t& host_array_t::operator=(const host_array_t& b) {
  if (this == &b) return *this;
  if (!b.is_allocated()) {
    free();
    return *this;
  }
  if (b.size() != size()) {
    free();
    allocate(b.size());
  }
  copy(x(), b.x(), n_);
  return *this;
}

}  // namespace vork
