#pragma once
// The "user" source term: calls the user's source-term hook every step on work fields of its
// own (zeroed first), then adds them into the equation's right-hand side, so the hook assigns
// point values rather than accumulating. Built from components only. Copies made by clone()
// share the work fields; they go with the last term that refers to them.
#include <memory>
#include <string>
#include <vector>

#include "source_terms/source_term.hpp"
#include "user_intf.hpp"

namespace vork {

class user_source_term_t final : public source_term_t {
 public:
  user_source_term_t() = default;
  ~user_source_term_t() override { free(); }
  /// free(), then the window [0, largest double], one work field per right-hand-side field
  /// on the first field's dofmap, and the hook (an empty hook is the default one, which stops
  /// when called).
  void init_from_components(const field_list_t& rhs_fields, coef_t& coef,
                            user_source_term_intf hook, std::string_view variable_name);
  /// Stops with "The user source term should be initialized from components".
  void init(json_file& json, const field_list_t& rhs_fields, coef_t& coef,
            std::string_view variable_name) override;
  /// Inside the window: zero the work fields, call the hook, add them into the fields.
  void compute(const time_state_t& time) override;
  void free() override;
  std::unique_ptr<source_term_t> clone() const override {
    return std::unique_ptr<source_term_t>(new user_source_term_t(*this));
  }

  std::string variable_name;
  dofmap_t* dof = nullptr;
  field_list_t work_fields;
  user_source_term_intf compute_user = nullptr;

 private:
  user_source_term_t(const user_source_term_t&) = default;
  std::vector<std::shared_ptr<field_t>> work_;  // the fields work_fields refers to
};

}  // namespace vork
