#pragma once
// An ordered list of non-owning references to vectors, reached by slot (from 0) or by name.
// The list owns only its slot array; slots made by init() stay empty until assigned.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "math/vector.hpp"

namespace vork {

class vector_list_t {
 public:
  /// free(), then n empty slots (none when n <= 0).
  void init(int32_t n);
  /// Empties every slot and releases the slot array; the vectors are not touched.
  void free();
  /// Adds one slot at the end referring to v.
  void append(vector_t& v);
  void assign_to_vector(int32_t i, vector_t& v) { items_[i].init(v); }
  void assign_to_ptr(int32_t i, vector_t* v) { items_[i].init(*v); }
  void assign_to_vector_ptr(int32_t i, const vector_ptr_t& w) { items_[i].init(*w.ptr); }

  /// The number of slots, empty ones included.
  int32_t size() const { return static_cast<int32_t>(items_.size()); }
  vector_t* get_by_index(int32_t i) const { return items_[i].ptr; }
  /// The vector of the first assigned slot whose name equals `name` with trailing blanks
  /// ignored. None: rank 0 lists the contents on standard error and every calling rank stops
  /// with "No vector with name <name> found in list".
  vector_t* get_by_name(std::string_view name) const;
  const std::string& name(int32_t i) const { return items_[i].ptr->name(); }
  int32_t item_size(int32_t i) const { return items_[i].ptr->size(); }
  double* x(int32_t i) const { return items_[i].ptr->x(); }
  void* x_d(int32_t i) const { return items_[i].ptr->x_d(); }

 private:
  std::vector<vector_ptr_t> items_;
};

/// The listing of a failed lookup by name, written on rank 0 to standard error: " " + title,
/// then " - " and each name blank-padded to `width` (an empty slot lists a blank name).
void print_list_contents(std::string_view title, const std::vector<std::string>& names,
                         std::size_t width);

}  // namespace vork
