/*
 * Collects the three right-hand-side components in x, y, z order in a temporary field list and
 * hands it to init_base.
 */
#include "fluid/fluid_source_term.hpp"

namespace vork {

void fluid_source_term_t::init(field_t& rhs_x, field_t& rhs_y, field_t& rhs_z, coef_t& coef,
                               user_t& user, std::string_view name) {
  field_list_t rhs_fields;
  rhs_fields.init(3);
  rhs_fields.assign_to_field(0, rhs_x);
  rhs_fields.assign_to_field(1, rhs_y);
  rhs_fields.assign_to_field(2, rhs_z);
  init_base(rhs_fields, coef, user, name);
  rhs_fields.free();
}

}  // namespace vork
