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
};

}  // namespace vork
