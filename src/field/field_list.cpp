/*
 * Keeps the slots of the non-owning field list and does the name look-up, which field_array_t
 * shares by passing its own item callback. Names are cut to 80 characters and trimmed before
 * comparing, so fields that differ only beyond that count as duplicates and the lowest slot wins.
 */
#include "field/field_list.hpp"

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "math/vector_list.hpp"

namespace vork {

void field_list_t::init(int32_t n) {
  free();
  items_.resize(static_cast<std::size_t>(n > 0 ? n : 0));
}

void field_list_t::free() { std::vector<field_ptr_t>().swap(items_); }

void field_list_t::append(field_t& f) {
  items_.reserve(items_.size() + 1);
  items_.emplace_back();
  items_.back().init(f);
}

void field_list_t::assign_to_list(const field_list_t& other) {
  // init() below empties this list first, so assigning a list to itself would lose its references
  // before they are copied.
  if (this == &other) return;
  init(other.size());
  for (int32_t i = 0; i < other.size(); ++i) items_[i].ptr = other.items_[i].ptr;
}

std::string field_list_name(const field_t& f) {
  return std::string(trim_trailing(std::string_view(f.name()).substr(0, FIELD_LIST_NAME_LEN)));
}

field_t* field_find_by_name(std::string_view wanted, int32_t n,
                            const std::function<field_t*(int32_t)>& item) {
  const std::string_view key = trim_trailing(wanted);
  for (int32_t i = 0; i < n; ++i) {
    field_t* f = item(i);
    if (f != nullptr && field_list_name(*f) == key) return f;
  }
  if (pe_rank == 0) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int32_t i = 0; i < n; ++i) {
      const field_t* f = item(i);
      names.push_back(f != nullptr ? field_list_name(*f) : "");
    }
    print_list_contents("Current field list contents:", names, FIELD_LIST_NAME_LEN);
  }
  vork_error("No field with name " + std::string(key) + " found in list");
}

std::string field_list_t::name(int32_t i) const { return field_list_name(*items_[i].ptr); }

field_t* field_list_t::get_by_name(std::string_view wanted) const {
  return field_find_by_name(wanted, size(), [this](int32_t i) { return items_[i].ptr; });
}

void field_list_t::copy_from(int32_t direction, bool sync) {
  const int32_t n = size();
  // With n = 3 and sync true the fields receive false, false, true; with sync false none gets
  // true.
  for (int32_t i = 0; i < n; ++i) items_[i].ptr->copy_from(direction, item_sync(i, n, sync));
}

}  // namespace vork
