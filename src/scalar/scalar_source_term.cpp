#include "scalar/scalar_source_term.hpp"

#include "common/utils_error.hpp"
#include "source_terms/user_source_term.hpp"

namespace vork {

void scalar_source_term_t::init(field_t& rhs, coef_t& coef, user_t& user,
                                std::string_view name) {
  field_list_t rhs_fields;
  rhs_fields.init(1);
  rhs_fields.assign_to_field(0, rhs);
  init_base(rhs_fields, coef, user, name);
  rhs_fields.free();
}

void scalar_source_term_t::init_user_source(std::unique_ptr<source_term_t>& source_term,
                                            const field_list_t& rhs_fields, coef_t& coef,
                                            user_t& user, std::string_view name) {
  if (source_term) vork_error("The source term slot of a user term is already allocated");
  auto term = std::make_unique<user_source_term_t>();
  term->init_from_components(rhs_fields, coef, user.source_term, name);
  source_term = std::move(term);
}

}  // namespace vork
