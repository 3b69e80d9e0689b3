#pragma once
// The source terms of one equation and the forcing they make: every step the handler zeroes
// the equation's right-hand-side fields, lets every term active at the current time add its
// contribution, in the order the terms were added, and multiplies the sum by the
// (unassembled) mass matrix. A derived handler binds it to its equation; the "user" term is
// built around the user's hook, every other type comes from source_term_factory.
#include <string>
#include <string_view>
#include <vector>

#include "source_terms/source_term.hpp"
#include "user_intf.hpp"

namespace vork {

class source_term_handler_t {
 public:
  source_term_handler_t() = default;
  source_term_handler_t(const source_term_handler_t&) = delete;
  source_term_handler_t& operator=(const source_term_handler_t&) = delete;
  virtual ~source_term_handler_t() { source_term_handler_t::free(); }

  /// One term per entry of the array at `path` of `json` (nothing when the path is absent),
  /// appended after the terms held. Each entry is read from a copy of its own, so defaults
  /// are written there, never into `json`. A "user" entry takes its window from "start_time"
  /// (default 0.0) and "end_time" (default the largest double).
  void add_json_source_terms(const json_file& json, std::string_view path);
  /// Appends a copy of an initialised term (same concrete type, references shared); the
  /// caller keeps its own term.
  void add_source_term(const source_term_t& term);
  /// Releases the terms and the references; the fields are not touched.
  virtual void free();
  /// free(), then refers to the fields, coef and user; the name is kept without trailing
  /// blanks.
  void init_base(const field_list_t& rhs_fields, coef_t& coef, user_t& user,
                 std::string_view variable_name);
  /// Makes the empty slot a user term of the equation around the user's source-term hook
  /// (the equation's name tells the hook which one calls); stops with "The source term slot
  /// of a user term is already allocated" on a filled slot.
  virtual void init_user_source(std::unique_ptr<source_term_t>& source_term,
                                const field_list_t& rhs_fields, coef_t& coef, user_t& user,
                                std::string_view variable_name);
  /// The mass-weighted forcing at `time` in the fields. Allocates nothing.
  void compute(const time_state_t& time);
  /// check_fields of every term, in order.
  void check_fields(const std::vector<std::string>& scalar_names) const;

  std::vector<source_term_wrapper_t> source_terms;
  field_list_t fields;
  coef_t* coef = nullptr;
  user_t* user = nullptr;
  std::string variable_name;
};

}  // namespace vork
