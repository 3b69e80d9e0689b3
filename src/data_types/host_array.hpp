#pragma once
// A plain work array of 8-byte reals in host memory with its count.
#include <cstdint>
#include <utility>
#include <vector>

#include "common/aligned.hpp"

namespace vork {

class host_array_t {
 public:
  host_array_t() = default;
  host_array_t(const host_array_t&) = delete;
  host_array_t& operator=(const host_array_t& b);  // assign
  host_array_t(host_array_t&& o) noexcept { *this = std::move(o); }
  host_array_t& operator=(host_array_t&& o) noexcept {
    if (this != &o) {
      x_ = std::move(o.x_);
      allocated_ = o.allocated_;
      n_ = o.n_;
      o.free();
    }
    return *this;
  }
  ~host_array_t() { free(); }

  /// Frees, allocates n values and sets them to 0.
  void init(int32_t n);
  /// Sets the count and creates max(n, 0) values (not meaningful); the array must hold no
  /// values yet.
  void allocate(int32_t n);
  /// Count 0, values released. Safe on a new array.
  void free();
  int32_t size() const { return n_; }
  bool is_allocated() const { return allocated_; }
  /// The values; null when there are none.
  double* x() { return allocated_ ? x_.data() : nullptr; }
  const double* x() const { return allocated_ ? x_.data() : nullptr; }

 private:
  aligned_vector<double> x_;
  bool allocated_ = false;  // values present, possibly none of them
  int32_t n_ = 0;
};

}  // namespace vork
