#pragma once
// The source-term handler of the momentum equation: bound to the three components of the
// fluid's right-hand side, with the "user" term built around the user's source-term hook.
#include <string_view>

#include "source_terms/source_term_handler.hpp"

namespace vork {

class fluid_source_term_t final : public source_term_handler_t {
 public:
  /// init_base with the list (rhs_x, rhs_y, rhs_z).
  void init(field_t& rhs_x, field_t& rhs_y, field_t& rhs_z, coef_t& coef, user_t& user,
            std::string_view name);
  /// A user term with the user's source-term hook; the slot must be empty.
  void init_user_source(std::unique_ptr<source_term_t>& source_term,
                        const field_list_t& rhs_fields, coef_t& coef, user_t& user,
                        std::string_view name) override;
};

}  // namespace vork
