/*
 * Keeps an array of condition pointers and forwards each apply call to the conditions one after
 * another. Appending grows the array, the look-ups scan it from the front, and the scalar, vector,
 * field and device forms differ only in which virtual or generic method of the condition they
 * call. The pointers are dereferenced on every call, so a condition must outlive its place in the
 * list.
 */
#include "bc/bc_list.hpp"

#include <algorithm>

#include "common/names.hpp"
#include "common/utils_error.hpp"

namespace vork {

// A capacity of zero or below allocates nothing and leaves the array null; the first append then
// makes room.
void bc_list_t::init(std::optional<int32_t> capacity) {
  free();
  capacity_ = capacity.value_or(1);
  if (capacity_ > 0) items_ = std::make_unique<bc_ptr_t[]>(static_cast<std::size_t>(capacity_));
  count_ = 0;
}

// Zeroing both counters along with the array lets append work again without another init.
void bc_list_t::free() {
  items_.reset();
  count_ = 0;
  capacity_ = 0;
}

// Starting from the default capacity of 1, five appends grow the list through 2 and 4 to 8.
void bc_list_t::append(bc_t& bc) {
  if (capacity_ <= count_) {
    // Doubling a capacity of 0 (or one given below 1) would leave no room.
    const int32_t cap = std::max(1, 2 * capacity_);
    auto fresh = std::make_unique<bc_ptr_t[]>(static_cast<std::size_t>(cap));
    // The pointers must be copied before the move below, which releases the old array.
    for (int32_t i = 0; i < count_; ++i) fresh[i] = items_[i];
    items_ = std::move(fresh);
    capacity_ = cap;
  }
  items_[count_++].ptr = &bc;
}

bc_t& bc_list_t::get(int32_t i) const {
  if (i < 0 || i >= count_) vork_error("Index out of bounds in bc_list_get");
  return *items_[i].ptr;
}

// Unnamed conditions are passed over, and of two with equal names the later one cannot be reached
// here.
bc_t& bc_list_t::get_by_name(std::string_view name) const {
  for (int32_t i = 0; i < count_; ++i) {
    const auto& n = items_[i].ptr->name;
    if (n.has_value() && name_equal(*n, name)) return *items_[i].ptr;
  }
  vork_error("Name not found in bc_list");
}

bc_t& bc_list_t::get_by_zone_index(int32_t zone_index) const {
  for (int32_t i = 0; i < count_; ++i)
    for (const int32_t z : items_[i].ptr->zone_indices)
      if (z == zone_index) return *items_[i].ptr;
  vork_error("Zone index not found in bc_list");
}

// The loop does not return at the first masked point, so a condition further on that is not
// finalized still stops the run. A list without conditions counts as empty.
bool bc_list_t::is_empty() const {
  bool empty = true;
  for (int32_t i = 0; i < count_; ++i) {
    const bc_t& bc = *items_[i].ptr;
    if (!bc.finalized()) vork_error("bc not finalized, error in bc_list%is_empty");
    if (bc.msk[0] > 0) empty = false;
  }
  return empty;
}

void bc_list_t::apply_scalar_array(double* x, int32_t n, const time_state_t* time,
                                   std::optional<bool> strong) {
  for (int32_t i = 0; i < count_; ++i) items_[i].ptr->apply_scalar(x, n, time, strong);
}

void bc_list_t::apply_vector_array(double* x, double* y, double* z, int32_t n,
                                   const time_state_t* time, std::optional<bool> strong) {
  for (int32_t i = 0; i < count_; ++i) items_[i].ptr->apply_vector(x, y, z, n, time, strong);
}

// Goes through the host arrays of the field even when strm is given, unlike the device forms
// below.
void bc_list_t::apply_scalar_field(field_t& x, const time_state_t* time,
                                   std::optional<bool> strong, void* strm) {
  for (int32_t i = 0; i < count_; ++i) items_[i].ptr->apply_scalar_generic(x, time, strong, strm);
}

void bc_list_t::apply_vector_field(field_t& x, field_t& y, field_t& z, const time_state_t* time,
                                   std::optional<bool> strong, void* strm) {
  for (int32_t i = 0; i < count_; ++i)
    items_[i].ptr->apply_vector_generic(x, y, z, time, strong, strm);
}

void bc_list_t::apply_scalar_device(void* x_d, const time_state_t* time,
                                    std::optional<bool> strong, void* strm) {
  for (int32_t i = 0; i < count_; ++i) items_[i].ptr->apply_scalar_dev(x_d, time, strong, strm);
}

void bc_list_t::apply_vector_device(void* x_d, void* y_d, void* z_d, const time_state_t* time,
                                    std::optional<bool> strong, void* strm) {
  for (int32_t i = 0; i < count_; ++i)
    items_[i].ptr->apply_vector_dev(x_d, y_d, z_d, time, strong, strm);
}

}  // namespace vork
