/*
 * Keeps the earlier time levels of a field as full copies that init creates and update shifts, and
 * provides a list that stores plain pointers to such series. The current field and the listed
 * series must outlive these objects, because neither is owned.
 */
#include "field/field_series.hpp"

#include "common/utils_error.hpp"

namespace vork {

void field_series_t::init(field_t& f, int32_t len) {
  free();
  f_ = &f;
  len_ = len > 0 ? len : 0;
  if (len_ == 0) return;
  lf_ = std::make_unique<field_t[]>(static_cast<std::size_t>(len_));
  for (int32_t i = 0; i < len_; ++i) lf_[i].init_external_dof(*f.dof(), lag_name(f.name(), i + 1));
}

void field_series_t::free() {
  f_ = nullptr;
  // len_ still holds the old count here and is cleared only after the loop that needs it.
  if (lf_ != nullptr) {
    for (int32_t i = 0; i < len_; ++i) lf_[i].free();
    lf_.reset();
  }
  len_ = 0;
}

void field_series_t::update() {
  if (len_ < 1) return;
  // Running from the oldest lag down keeps each value until it has been copied. With three lags,
  // an ascending loop would put lag 0 into lag 1 and then that same value into lag 2.
  for (int32_t i = len_ - 1; i >= 1; --i) lf_[i] = lf_[i - 1];
  lf_[0] = *f_;
}

void field_series_t::set(const field_t& g) {
  for (int32_t i = 0; i < len_; ++i) lf_[i] = g;
}

void field_series_list_t::init(int32_t capacity) {
  free();
  if (capacity < 1) vork_error("Field series list capacity must be positive");
  items_.resize(static_cast<std::size_t>(capacity));
}

void field_series_list_t::free() {
  std::vector<field_series_ptr_t>().swap(items_);
  n_ = 0;
}

void field_series_list_t::append(field_series_t& s) {
  // The vector's size is the capacity and n_ the number of slots in use, so a slot is added only
  // when the two meet.
  if (n_ == capacity()) {
    items_.reserve(items_.size() + 1);
    items_.emplace_back();
  }
  items_[n_].ptr = &s;
  ++n_;
}

field_series_t* field_series_list_t::get(int32_t i) const {
  if (i < 0 || i >= n_) vork_error("Field series list index out of bounds");
  return items_[i].ptr;
}

}  // namespace vork
