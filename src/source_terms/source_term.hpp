#pragma once
// The abstract source term: one additive contribution to the right-hand side of one equation,
// active inside a window of simulated time (both ends inclusive). The term adds into fields it
// does not own (momentum: x, y, z; a scalar: one field); the equation's handler zeroes them,
// runs every term and multiplies the sum by the mass matrix.
//
// Terms are copied only through clone(), which keeps the concrete type: owned arrays are
// duplicated, references (the fields, coef, registry fields) are shared. Every concrete term,
// user types included, implements it.
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json_utils.hpp"
#include "field/field_list.hpp"

namespace vork {

class coef_t;
class time_state_t;

/// The largest double: the default end of a term's window.
inline constexpr double source_term_max_time = std::numeric_limits<double>::max();

class source_term_t {
 public:
  source_term_t() = default;
  source_term_t& operator=(const source_term_t&) = delete;
  virtual ~source_term_t() = default;

  /// Releases what the term holds, its base data included; safe when never initialised.
  virtual void free() = 0;
  /// Adds the term's contribution at the current time into `fields`.
  virtual void compute(const time_state_t& time) = 0;
  /// compute when start_time <= t <= end_time; nothing otherwise (nor for a NaN time).
  void compute_wrapper(const time_state_t& time);
  /// Builds the term from its case-file entry; defaults are written into `json`.
  virtual void init(json_file& json, const field_list_t& rhs_fields, coef_t& coef,
                    std::string_view variable_name) = 0;
  /// Refers to the fields and coef and stores the window; does not free first.
  void init_base(const field_list_t& rhs_fields, coef_t& coef, double start, double end);
  /// Drops the field references and coef.
  void free_base();
  /// A copy of the same concrete type (owned arrays duplicated, references shared).
  virtual std::unique_ptr<source_term_t> clone() const = 0;
  /// Called once the case's schemes are set up, with the names of its scalars: stops when a
  /// field the term reads was registered by no scheme. Nothing by default.
  virtual void check_fields(const std::vector<std::string>& scalar_names) const;

  field_list_t fields;
  coef_t* coef = nullptr;
  double start_time = 0.0;
  double end_time = source_term_max_time;

 protected:
  source_term_t(const source_term_t&) = default;  // for clone()
};

/// The window keys of a term's entry: "start_time" (default 0.0) and "end_time" (default the
/// largest double), plain reals; defaults are written into `json`.
std::pair<double, double> source_term_json_window(json_file& json);
/// The same, where each key may also name a real case constant.
std::pair<double, double> source_term_json_window_or_lookup(json_file& json);

/// The array of three reals (or the name of a case constant vector) at `key`; another length
/// stops with `length_message`.
std::array<double, 3> source_term_json_vector3(const json_file& json, std::string_view key,
                                               std::string_view length_message);

/// The owning holder of one term of a handler's list.
struct source_term_wrapper_t {
  std::unique_ptr<source_term_t> source_term;
  /// Frees and destroys the term; nothing on an empty holder.
  void free();
};

}  // namespace vork
