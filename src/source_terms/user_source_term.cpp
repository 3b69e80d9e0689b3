#include "source_terms/user_source_term.hpp"

#include "common/time_state.hpp"
#include "common/utils_error.hpp"

namespace vork {

void user_source_term_t::init_from_components(const field_list_t& rhs_fields, coef_t& c,
                                              user_source_term_intf hook,
                                              std::string_view name) {
  free();
  init_base(rhs_fields, c, 0.0, std::numeric_limits<double>::max());
  variable_name = std::string(name);
  dof = rhs_fields.size() > 0 ? rhs_fields.dof(0) : nullptr;
  work_fields.init(rhs_fields.size());
  for (int32_t i = 0; i < rhs_fields.size(); ++i) {
    work_.push_back(std::make_unique<field_t>());
    work_.back()->init_external_dof(*dof);
    work_fields.assign_to_field(i, *work_.back());
  }
  compute_user = hook;
}

void user_source_term_t::init(json_file&, field_list_t&, coef_t&, std::string_view) {
  vork_error("The user source term should be initialized from components");
}

void user_source_term_t::compute(const time_state_t& time) {
  if (time.t < start_time || time.t > end_time) return;
  for (int32_t i = 0; i < fields.size(); ++i) *work_fields.get_by_index(i) = 0.0;
  compute_user(variable_name, work_fields, time);
  for (int32_t i = 0; i < fields.size(); ++i)
    fields.get_by_index(i)->add_field(*work_fields.get_by_index(i));
}

void user_source_term_t::free() {
  work_fields.free();
  work_.clear();
  variable_name.clear();
  compute_user = nullptr;
  dof = nullptr;
  free_base();
}

}  // namespace vork
