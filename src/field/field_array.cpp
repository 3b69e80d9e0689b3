#include "field/field_array.hpp"

#include "field/field_list.hpp"

namespace vork {

void field_array_t::init(int32_t n) {
  free();
  items_.resize(static_cast<std::size_t>(n > 0 ? n : 0));
}

void field_array_t::free() {
  for (field_wrapper_t& w : items_) w.free();
  std::vector<field_wrapper_t>().swap(items_);
}

// The copy is made before the slot lets go of its field, so that a source held by the array
// itself (the item's own field, or one that a growing array moves) is still intact when read.
void field_array_t::append(const field_t& f) {
  field_wrapper_t fresh;
  fresh.init_field(f);
  items_.push_back(fresh);
}

void field_array_t::assign_to_field(int32_t i, const field_t& f) {
  field_wrapper_t fresh;
  fresh.init_field(f);
  items_[i].free();
  items_[i] = fresh;
}

void field_array_t::assign_to_field_wrapper(int32_t i, const field_wrapper_t& w) {
  assign_to_field(i, *w.field());
}

field_t* field_array_t::get_by_name(std::string_view name) const {
  return field_find_by_name(name, size(), [this](int32_t i) { return items_[i].field(); });
}

std::string field_array_t::name(int32_t i) const { return field_list_name(*items_[i].field()); }

}  // namespace vork
