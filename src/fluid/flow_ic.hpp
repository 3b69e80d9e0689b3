#pragma once
// The starting state of the fluid of a new case: the velocity (and where the kind gives them
// the pressure and density) from a built-in kind ("uniform", "blasius", "point_zone",
// "field") or from the user's initial-condition hook. Every kind ends by making the velocity
// single-valued at shared points (the mean of the copies); the pressure of the incompressible
// kinds is left as it is. Collective.
#include <string_view>

#include "common/json_utils.hpp"
#include "user_intf.hpp"

namespace vork {

class coef_t;
class field_t;
class gs_t;

/// The built-in kind `type` (trailing blanks ignored, otherwise exact) with its keys from
/// `ic_params`; another word stops with "Invalid initial condition". Three-component values
/// with fewer entries and a Blasius "delta" not above 0 stop naming the key.
void set_flow_ic_int(field_t& u, field_t& v, field_t& w, field_t& p, coef_t& coef, gs_t& gs,
                     std::string_view type, json_file& ic_params);
/// The user's hook fills u, v, w, p.
void set_flow_ic_usr(field_t& u, field_t& v, field_t& w, field_t& p, coef_t& coef, gs_t& gs,
                     user_initial_conditions_intf user_ic, std::string_view scheme_name);
/// The user's hook fills rho, u, v, w, p; p and rho are averaged at shared points too.
void set_compressible_flow_ic_usr(field_t& rho, field_t& u, field_t& v, field_t& w, field_t& p,
                                  coef_t& coef, gs_t& gs, user_initial_conditions_intf user_ic,
                                  std::string_view scheme_name);
/// u, v, w, p from a sample of an fld series ("mean0.f00001").
void set_flow_ic_fld(field_t& u, field_t& v, field_t& w, field_t& p, std::string_view file_name,
                     bool interpolate, std::string_view mesh_file_name, json_file& interpolation);

}  // namespace vork
