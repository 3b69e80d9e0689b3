/*
 * Lets a user hook write its forcing into private work fields and then adds them to the right-hand
 * side. init_from_components must come before compute, since it creates those fields and sets the
 * hook.
 */
#include "source_terms/user_source_term.hpp"

#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"

namespace vork {

void user_source_term_t::init_from_components(const field_list_t& rhs_fields, coef_t& c,
                                              user_source_term_intf hook,
                                              std::string_view name) {
  free();
  init_base(rhs_fields, c, 0.0, source_term_max_time);
  variable_name = std::string(name);
  // An empty list leaves dof null, which is harmless because the loop that dereferences it does
  // not run.
  dof = rhs_fields.size() > 0 ? rhs_fields.dof(0) : nullptr;
  work_fields.init(rhs_fields.size());
  for (int32_t i = 0; i < rhs_fields.size(); ++i) {
    // Held by pointer so that each field keeps its address while work_ grows; work_fields refers
    // to these objects.
    work_.push_back(std::make_shared<field_t>());
    work_.back()->init_external_dof(*dof);
    work_fields.assign_to_field(i, *work_.back());
  }
  compute_user = hook != nullptr ? hook : &dummy_user_source_term;
}

void user_source_term_t::init(json_file&, const field_list_t&, coef_t&, std::string_view) {
  vork_error("The user source term should be initialized from components");
}

void user_source_term_t::compute(const time_state_t& time) {
  if (time.t < start_time || time.t > end_time) return;
  // Without this, points the hook leaves unset would add the previous step's values again.
  for (int32_t i = 0; i < fields.size(); ++i) rzero(work_fields.x(i), work_fields.item_size(i));
  compute_user(variable_name, work_fields, time);
  for (int32_t i = 0; i < fields.size(); ++i)
    add2(fields.x(i), work_fields.x(i), fields.item_size(i));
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
