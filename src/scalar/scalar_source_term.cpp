/*
 * Wraps the scalar's single right-hand side in a temporary one-entry list, the form the shared
 * handler set-up takes.
 */
#include "scalar/scalar_source_term.hpp"

namespace vork {

void scalar_source_term_t::init(field_t& rhs, coef_t& coef, user_t& user,
                                std::string_view name) {
  field_list_t rhs_fields;
  rhs_fields.init(1);
  rhs_fields.assign_to_field(0, rhs);
  init_base(rhs_fields, coef, user, name);
  rhs_fields.free();
}

}  // namespace vork
