#pragma once
// The abstract source term: one additive contribution to the right-hand side of one equation,
// active inside a window of simulated time (both ends inclusive). The term adds into fields it
// does not own (momentum: x, y, z; a scalar: one field); the equation's handler zeroes them,
// runs every term and multiplies the sum by the mass matrix.
#include <limits>
#include <memory>
#include <string_view>

#include "common/json_utils.hpp"
#include "field/field_list.hpp"

namespace vork {

class coef_t;
class time_state_t;

class source_term_t {
 public:
  source_term_t() = default;
  source_term_t(const source_term_t&) = delete;
  source_term_t& operator=(const source_term_t&) = delete;
  virtual ~source_term_t() = default;

  /// Releases what the term holds, its base data included.
  virtual void free() = 0;
  /// Adds the term's contribution at the current time into `fields`.
  virtual void compute(const time_state_t& time) = 0;
  /// compute when start_time <= t <= end_time; nothing otherwise (nor for a NaN time).
  void compute_wrapper(const time_state_t& time);
  /// Builds the term from its case-file entry.
  virtual void init(json_file& json, field_list_t& rhs_fields, coef_t& coef,
                    std::string_view variable_name) = 0;
  /// Refers to the fields and coef and stores the window; does not free first.
  void init_base(const field_list_t& rhs_fields, coef_t& coef, double start, double end);
  /// Drops the field references and coef.
  void free_base();

  field_list_t fields;
  coef_t* coef = nullptr;
  double start_time = 0.0;
  double end_time = std::numeric_limits<double>::max();
};

/// The owning holder of one term of a handler's list.
struct source_term_wrapper_t {
  std::unique_ptr<source_term_t> source_term;
  /// Frees and destroys the term; nothing on an empty holder.
  void free();
};

}  // namespace vork
