/*
 * Device work arrays: a non-null address is the only sign of being allocated, so assigning from an
 * array with a null address empties the target, whatever its count.
 */
#include "data_types/device_array.hpp"

#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "device/device_math.hpp"

namespace vork {

void device_array_t::init(int32_t n) {
  if constexpr (VORK_BCKND_DEVICE != 1)
    vork_error("Device array cannot be initialized when VORK_BCKND_DEVICE is not set to 1");
  free();
  allocate(n);
  device_rzero(x_d_, n);
}

void device_array_t::allocate(int32_t n) {
  n_ = n;
  // The count is widened before the product: 300000000 values need 2400000000 bytes, more than
  // int32_t holds.
  device_alloc(x_d_, static_cast<int64_t>(n) * 8);
}

void device_array_t::free() {
  n_ = 0;
  if (x_d_ != nullptr) device_free(x_d_);
}

device_array_t& device_array_t::operator=(const device_array_t& b) {
  if (this == &b) return *this;
  if (!b.is_allocated()) {
    free();
    return *this;
  }
  if (b.size() != size()) {
    free();
    allocate(b.size());
  }
  device_copy(x_d_, b.x_d_, n_);
  return *this;
}

}  // namespace vork
