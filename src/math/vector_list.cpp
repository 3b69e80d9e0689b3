/*
 * Holds references to vectors owned elsewhere, so listed vectors must outlive their use through
 * the list. Lookup goes by name, and a miss prints the contents on rank 0 before the run stops.
 */
#include "math/vector_list.hpp"

#include <cstdio>

#include "comm/comm.hpp"
#include "common/names.hpp"
#include "common/utils_error.hpp"

namespace vork {

void vector_list_t::init(int32_t n) {
  free();
  items_.resize(static_cast<std::size_t>(n > 0 ? n : 0));
}

void vector_list_t::free() { std::vector<vector_ptr_t>().swap(items_); }

void vector_list_t::append(vector_t& v) {
  items_.reserve(items_.size() + 1);
  // Appends after the empty entries made by init: following init(3), the first appended vector has
  // index 3.
  items_.emplace_back();
  items_.back().init(v);
}

vector_t* vector_list_t::get_by_name(std::string_view wanted) const {
  const std::string_view key = trim_trailing(wanted);
  for (const vector_ptr_t& it : items_) {
    // Entries not yet set are skipped, and the first match wins when names repeat.
    if (it.ptr != nullptr && name_equal(it.ptr->name(), key)) return it.ptr;
  }
  if (pe_rank == 0) {
    std::vector<std::string> names;
    names.reserve(items_.size());
    for (const vector_ptr_t& it : items_) names.push_back(it.ptr != nullptr ? it.ptr->name() : "");
    print_list_contents("Current vector list contents:", names, NAME_LEN);
  }
  vork_error("No vector with name " + std::string(key) + " found in list");
}

void print_list_contents(std::string_view title, const std::vector<std::string>& names,
                         std::size_t width) {
  std::string out = " ";
  out += title;
  out += '\n';
  for (const std::string& n : names) {
    out += " - ";
    out += n;
    // Short names are padded to width and longer ones printed whole.
    if (n.size() < width) out.append(width - n.size(), ' ');
    out += '\n';
  }
  std::fputs(out.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace vork
