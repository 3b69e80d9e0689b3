#pragma once
// An ordered list of non-owning references to fields, reached by slot (from 0) or by name.
// The list owns only its slot array; slots made by init() stay empty until assigned.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "field/field.hpp"

namespace vork {

/// Width of the names the list compares and lists.
inline constexpr std::size_t FIELD_LIST_NAME_LEN = 80;

/// The first 80 characters of f's name, without trailing blanks.
std::string field_list_name(const field_t& f);
/// The look-up of the field lists and arrays over n items (item(i) null: an empty slot,
/// skipped): the first whose field_list_name equals `name` with trailing blanks ignored.
/// None: rank 0 lists the contents on standard error and every calling rank stops with
/// "No field with name <name> found in list".
field_t* field_find_by_name(std::string_view name, int32_t n,
                            const std::function<field_t*(int32_t)>& item);

class field_list_t {
 public:
  /// free(), then n empty slots (none when n <= 0).
  void init(int32_t n);
  /// Empties every slot and releases the slot array; the fields are not touched.
  void free();
  /// Adds one slot at the end pointing at f.
  void append(field_t& f);
  void assign_to_field(int32_t i, field_t& f) { items_[i].init(f); }
  void assign_to_ptr(int32_t i, field_t* f) { items_[i].init(*f); }
  void assign_to_field_ptr(int32_t i, const field_ptr_t& p) { items_[i].init(*p.ptr); }
  /// The list becomes a copy of the other list's references; the fields are shared.
  void assign_to_list(const field_list_t& other);

  /// The number of slots, empty ones included.
  int32_t size() const { return static_cast<int32_t>(items_.size()); }
  field_t* get_by_index(int32_t i) const { return items_[i].ptr; }
  /// The field of the first assigned slot whose name (its first 80 characters) equals `name`
  /// with trailing blanks ignored. None: rank 0 lists the contents on standard error and
  /// every calling rank stops with "No field with name <name> found in list".
  field_t* get_by_name(std::string_view name) const;

  double* x(int32_t i) const { return items_[i].ptr->x(); }
  void* x_d(int32_t i) const { return items_[i].ptr->x_d(); }
  dofmap_t* dof(int32_t i) const { return items_[i].ptr->dof(); }
  mesh_t* msh(int32_t i) const { return items_[i].ptr->msh(); }
  space_t* space(int32_t i) const { return items_[i].ptr->Xh(); }
  bool internal_dofmap(int32_t i) const { return items_[i].ptr->internal_dofmap(); }
  int32_t item_size(int32_t i) const { return items_[i].ptr->size(); }
  /// The first 80 characters of the field's name, without trailing blanks.
  std::string name(int32_t i) const;

  /// copy_from on every field in order; all but the last get sync false.
  void copy_from(int32_t direction, bool sync);
  /// The sync flag copy_from passes to slot i of n.
  static bool item_sync(int32_t i, int32_t n, bool sync) { return i == n - 1 && sync; }

 private:
  std::vector<field_ptr_t> items_;
};

}  // namespace vork
