#include "common/mask.hpp"

#include <algorithm>

#include "common/utils_error.hpp"
#include "device/device.hpp"

namespace vork {

mask_t& mask_t::operator=(const mask_t& other) {
  if (this != &other) assign(other);
  return *this;
}

void mask_t::free() {
  std::vector<int32_t>().swap(mask_);
  n_ = 0;
  mask_d_ = nullptr;
  is_set_ = false;
}

void mask_t::init(int32_t n) {
  is_set_ = false;
  if (n == n_) return;
  free();
  mask_.resize(static_cast<std::size_t>(std::max(n, 0)));
  n_ = n;
}

void mask_t::init_from_array(const int32_t* array, int32_t n) {
  init(n);
  if (n > 0) std::copy(array, array + n, mask_.begin());
  is_set_ = true;
}

void mask_t::init_from_array_device(void* array_d, int32_t n) {
  // Without a backend nothing can be copied: marking the mask set would hand out
  // unwritten entries.
  if constexpr (VORK_BCKND_DEVICE != 1) {
    (void)array_d;
    (void)n;
    vork_error("No device backend configured");
  } else {
    init(n);
    device_memcpy_cptr(mask_d_, array_d, static_cast<int64_t>(n) * 4, DEVICE_TO_DEVICE, false);
    device_memcpy(mask_.data(), array_d, n, DEVICE_TO_HOST, true);
    // The host list is one below the device entries; whether the device masks count from
    // 1 or from 0 must be checked when a device backend is built.
    for (auto& e : mask_) e -= 1;
    is_set_ = true;
  }
}

void mask_t::assign(const mask_t& other) {
  if (this == &other) return;  // copying a mask onto itself must not unset it
  init(other.n_);
  std::copy(other.mask_.begin(), other.mask_.end(), mask_.begin());
  n_ = other.n_;
  is_set_ = other.is_set_;
}

void mask_t::invert_mask(const mask_t& other, int32_t n) {
  // Markers are complete before this mask is rebuilt, so `other` may be this mask.
  std::vector<char> marker(static_cast<std::size_t>(std::max(n, 0)), 0);
  for (int32_t k = 0; k < other.n_; ++k) {
    const int32_t e = other.mask_[k];
    if (e >= 0 && e < n) marker[e] = 1;
  }
  std::vector<int32_t> list;
  list.reserve(marker.size());
  for (int32_t k = 0; k < n; ++k)
    if (marker[k] != 1) list.push_back(k);
  init_from_array(list.data(), static_cast<int32_t>(list.size()));
}

void mask_t::require_set() const {
  if (!is_set_) vork_error("Mask is not set.");
}

const int32_t* mask_t::get() const {
  require_set();
  return mask_.data();
}

int32_t mask_t::get_i(int32_t i) const {
  require_set();
  if (i < 0 || i >= n_) vork_error("Index out of bounds in mask_get_i");
  return mask_[i];
}

void* mask_t::get_d() const {
  require_set();
  return mask_d_;
}

}  // namespace vork
