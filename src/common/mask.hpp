#pragma once
// Point-index mask: an ordered list of point positions (from 0) in a field's value array,
// its length, a flag telling whether the list has been filled, and the address of a
// device copy of the list (null in this build).
#include <cstdint>
#include <vector>

namespace vork {

class mask_t {
 public:
  mask_t() = default;
  mask_t(const mask_t&) = delete;
  mask_t& operator=(const mask_t& other);  // assign
  mask_t(mask_t&&) noexcept = default;
  mask_t& operator=(mask_t&&) noexcept = default;
  ~mask_t() { free(); }

  /// Sizes the list for n entries and marks the mask unset; an unchanged length keeps the
  /// storage and its entries.
  void init(int32_t n);
  /// The list becomes a copy of array[0..n) in the given order; the mask is set.
  void init_from_array(const int32_t* array, int32_t n);
  /// Fills the device copy and the list from n entries in device memory; the mask is set.
  /// Stops with "No device backend configured" in a build without one.
  void init_from_array_device(void* array_d, int32_t n);
  /// The mask becomes a copy of `other` (list, length, flag); mask_d is kept when the
  /// lengths agree and null otherwise.
  void assign(const mask_t& other);
  /// The mask becomes the ascending list of positions 0..n-1 that `other` does not hold.
  /// `other` may be this mask.
  void invert_mask(const mask_t& other, int32_t n);
  /// Releases the list: length 0, mask_d null, unset. Safe on a new or freed mask.
  void free();

  int32_t size() const { return n_; }
  bool is_set() const { return is_set_; }
  /// The list itself, size() entries, no copy; valid until the mask is sized, filled or
  /// freed. The mask must be set.
  const int32_t* get() const;
  /// Entry i (from 0); the mask must be set and 0 <= i < size().
  int32_t get_i(int32_t i) const;
  /// The device address of the list; the mask must be set.
  void* get_d() const;

 private:
  int32_t n_ = 0;
  std::vector<int32_t> mask_;
  void* mask_d_ = nullptr;
  bool is_set_ = false;

  void require_set() const;
};

}  // namespace vork
