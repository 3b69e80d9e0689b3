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
  if (this == &other) return;
  init(other.size());
  for (int32_t i = 0; i < other.size(); ++i) items_[i].ptr = other.items_[i].ptr;
}

std::string field_list_t::name(int32_t i) const {
  const std::string& s = items_[i].ptr->name();
  return std::string(trim_trailing(std::string_view(s).substr(0, FIELD_LIST_NAME_LEN)));
}

field_t* field_list_t::get_by_name(std::string_view wanted) const {
  const std::string_view key = trim_trailing(wanted);
  for (int32_t i = 0; i < size(); ++i) {
    if (items_[i].ptr != nullptr && name(i) == key) return items_[i].ptr;
  }
  if (pe_rank == 0) {
    std::vector<std::string> names;
    names.reserve(items_.size());
    for (int32_t i = 0; i < size(); ++i) names.push_back(items_[i].ptr != nullptr ? name(i) : "");
    print_list_contents("Current field list contents:", names, FIELD_LIST_NAME_LEN);
  }
  vork_error("No field with name " + std::string(key) + " found in list");
}

void field_list_t::copy_from(int32_t direction, bool sync) {
  const int32_t n = size();
  for (int32_t i = 0; i < n; ++i) items_[i].ptr->copy_from(direction, item_sync(i, n, sync));
}

}  // namespace vork
