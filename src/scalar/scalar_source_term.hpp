#pragma once
// The source-term handler of one scalar equation: bound to the scalar's single forcing
// field, with the "user" term built around the user's source-term hook (the same hook the
// momentum equation's user term calls; the scalar's name tells them apart).
#include <string_view>

#include "source_terms/source_term_handler.hpp"

namespace vork {

class scalar_source_term_t final : public source_term_handler_t {
 public:
  /// init_base with the one-entry list (rhs).
  void init(field_t& rhs, coef_t& coef, user_t& user, std::string_view name);
};

}  // namespace vork
