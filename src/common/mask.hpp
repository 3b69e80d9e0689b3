#pragma once
// Point-index mask: an ordered list of point positions (from 0) in a field's value array, its
// length and a flag telling whether the list has been filled.
//
// Stand-in holding only what the mesh subset uses, with the interface of the real module; the
// real mask replaces this file.
#include <cstdint>
#include <vector>

namespace vork {

class mask_t {
 public:
  /// The list becomes a copy of array[0..n) in the given order; the mask is set.
  void init_from_array(const int32_t* array, int32_t n) {
    mask_.assign(array, array + n);
    n_ = n;
    is_set_ = true;
  }
  /// Releases the list: length 0, unset.
  void free() {
    mask_ = {};
    n_ = 0;
    is_set_ = false;
  }
  int32_t size() const { return n_; }
  bool is_set() const { return is_set_; }
  const int32_t* get() const { return mask_.data(); }
  /// Entry i (from 0); the mask must be set and 0 <= i < size().
  int32_t get_i(int32_t i) const { return mask_[static_cast<size_t>(i)]; }

 private:
  int32_t n_ = 0;
  std::vector<int32_t> mask_;
  bool is_set_ = false;
};

}  // namespace vork
