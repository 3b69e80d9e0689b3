#pragma once
// The abstract field filter: writes a filtered copy of one field into another. Concrete
// filters are the element-wise modal filter and the Helmholtz-equation (PDE) filter.
#include "common/json_utils.hpp"

namespace vork {

class coef_t;
class field_t;

class filter_t {
 public:
  filter_t() = default;
  filter_t(const filter_t&) = delete;
  filter_t& operator=(const filter_t&) = delete;
  virtual ~filter_t() = default;

  /// F_out = the filtered F_in; both on the dofmap of coef. F_in is not changed.
  virtual void apply(field_t& F_out, const field_t& F_in) = 0;
  /// Releases everything; safe when never initialised.
  virtual void free() = 0;
  void init_base(coef_t& c) { coef = &c; }
  /// Builds the filter from its JSON object on the coefficient set `coef`.
  virtual void init(json_file& json, coef_t& coef) = 0;
  void free_base() { coef = nullptr; }

  coef_t* coef = nullptr;  // not owned
};

}  // namespace vork
