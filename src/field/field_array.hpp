#pragma once
// A growable array of fields that owns them: every item holds its own copy of a field, made
// when the item is set or appended and released with the array. The owning counterpart of
// field_list_t, with the same accessors by position (from 0) and look-up by name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "field/field.hpp"

namespace vork {

class field_array_t {
 public:
  field_array_t() = default;
  field_array_t(const field_array_t&) = delete;
  field_array_t& operator=(const field_array_t&) = delete;
  ~field_array_t() { free(); }

  /// free(), then n empty items (none when n <= 0).
  void init(int32_t n);
  /// Releases the field of every item, then the items. Nothing on an array without items.
  void free();
  /// Adds one item at the end holding a copy of f; earlier items and their fields stay put.
  void append(const field_t& f);
  /// Item i now holds a copy of f; its earlier field is released.
  void assign_to_field(int32_t i, const field_t& f);
  /// Item i now holds a copy of the wrapper's field.
  void assign_to_field_wrapper(int32_t i, const field_wrapper_t& w);

  int32_t size() const { return static_cast<int32_t>(items_.size()); }
  /// The wrapper of item i (empty until the item is set).
  const field_wrapper_t& item(int32_t i) const { return items_[i]; }
  field_t* get_by_index(int32_t i) const { return items_[i].field(); }
  /// The field of the first item whose name (its first 80 characters) equals `name` with
  /// trailing blanks ignored. None: rank 0 lists the contents on standard error and the
  /// calling rank stops with "No field with name <name> found in list".
  field_t* get_by_name(std::string_view name) const;

  /// lx*ly*lz*nelv of item i's field.
  int32_t item_size(int32_t i) const { return items_[i].field()->size(); }
  double* x(int32_t i) const { return items_[i].field()->x(); }
  void* x_d(int32_t i) const { return items_[i].field()->x_d(); }
  dofmap_t* dof(int32_t i) const { return items_[i].field()->dof(); }
  space_t* space(int32_t i) const { return items_[i].field()->Xh(); }
  mesh_t* msh(int32_t i) const { return items_[i].field()->msh(); }
  /// The first 80 characters of item i's field name, without trailing blanks.
  std::string name(int32_t i) const;
  bool internal_dofmap(int32_t i) const { return items_[i].field()->internal_dofmap(); }

 private:
  std::vector<field_wrapper_t> items_;
};

}  // namespace vork
