#pragma once
// The boundary-condition factory of the Pn/Pn scalar scheme: one entry of the scalar's
// "boundary_conditions" becomes one finalised condition on the entry's labeled zones. The
// zone indices are checked by the scheme before it calls the factory.
#include <array>
#include <memory>
#include <string_view>

#include "bc/bc.hpp"
#include "common/json_utils.hpp"

namespace vork {

class coef_t;
class scalar_scheme_t;
struct user_t;

/// The keywords of the scalar conditions, in the order the type error lists them.
inline constexpr std::array<std::string_view, 5> scalar_pnpn_known_bcs = {
    "dirichlet", "user_dirichlet", "user_neumann", "neumann", "overset_interface"};

/// Frees and empties `object`, then makes the condition of `json` (the entry, into which
/// "field_name" and a defaulted "name" are written) in it: "dirichlet" dirichlet_t, "neumann"
/// neumann_t, "user_dirichlet" and "user_neumann" field-valued conditions on the scalar's
/// field that call the user's hooks. An unknown "type" stops through the type error for
/// "scalar_pnpn boundary conditions"; "overset_interface" stops: not available in this
/// build. The condition is named "name", by default scalar_bc_<first zone index>.
/// Collective (finalize).
void scalar_pnpn_bc_factory(std::unique_ptr<bc_t>& object, scalar_scheme_t& scheme,
                            json_file& json, coef_t& coef, user_t& user);

}  // namespace vork
