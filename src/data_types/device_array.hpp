#pragma once
// A plain work array of 8-byte reals in device memory, held by its device address and its
// count. In a build without a device backend it can never be initialised.
#include <cstdint>

namespace vork {

class device_array_t {
 public:
  device_array_t() = default;
  device_array_t(const device_array_t&) = delete;
  device_array_t& operator=(const device_array_t& b);  // assign
  device_array_t(device_array_t&& o) noexcept : x_d_(o.x_d_), n_(o.n_) {
    o.x_d_ = nullptr;
    o.n_ = 0;
  }
  device_array_t& operator=(device_array_t&& o) noexcept {
    if (this != &o) {
      free();
      x_d_ = o.x_d_;
      n_ = o.n_;
      o.x_d_ = nullptr;
      o.n_ = 0;
    }
    return *this;
  }
  ~device_array_t() { free(); }

  /// Frees, allocates n values and zeroes them on the device. Stops with "Device array
  /// cannot be initialized when VORK_BCKND_DEVICE is not set to 1" in a build without one.
  void init(int32_t n);
  /// Sets the count and reserves n values (in this build: reserves nothing).
  void allocate(int32_t n);
  /// Count 0; releases the device memory when there is some. Safe on a new array.
  void free();
  int32_t size() const { return n_; }
  bool is_allocated() const { return x_d_ != nullptr; }
  void* x_d() const { return x_d_; }

 private:
  void* x_d_ = nullptr;
  int32_t n_ = 0;
};

}  // namespace vork
