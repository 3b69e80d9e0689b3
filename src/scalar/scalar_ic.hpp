#pragma once
// Initial values of a scalar field: the built-in kinds ("uniform", "point_zone", "field") and
// the user's hook. Both end by averaging the copies of every shared point (gather-scatter sum
// times the inverse multiplicity). Collective: every rank calls the same entry point with
// the same type.
#include <cstdint>
#include <string_view>

#include "common/json_utils.hpp"
#include "user_intf.hpp"

namespace vork {

class coef_t;
class field_t;
class gs_t;

/// The built-in kind `type` (trailing blanks ignored) from `params` (the "initial_condition"
/// object); `index` is the scalar's number from 1. The default "target_index" of "field" is
/// the slot the field files of the run hold that scalar in: the first scalar in the
/// temperature slot T (index 0), scalar k + 1 in the scalar slot k (S01 for k = 1).
/// Any other type stops with "Invalid initial condition".
void set_scalar_ic_int(field_t& s, coef_t& coef, gs_t& gs, std::string_view type,
                       json_file& params, int32_t index);
/// Logs "Type: user", calls the hook with the scalar's name and a one-entry list holding s.
void set_scalar_ic_usr(std::string_view name, field_t& s, coef_t& coef, gs_t& gs,
                       user_initial_conditions_intf user_ic);

}  // namespace vork
