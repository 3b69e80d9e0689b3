#pragma once
// The boundary-condition factories of the Pn/Pn scheme: one entry of
// case.fluid.boundary_conditions (a keyword and the labeled zones it covers) becomes at most
// one velocity and at most one pressure condition. Each factory initialises its object from
// the entry, marks the entry's zones, names it, finalizes it and claims the zones' facets in
// the mesh's facet-type table (2 velocity, 1 pressure; the first claim of a facet wins).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "bc/bc.hpp"
#include "common/json_utils.hpp"

namespace vork {

class coef_t;
class fluid_pnpn_t;
struct user_t;

/// The keywords of the Pn/Pn conditions as the type error lists them (25 characters each).
inline constexpr std::array<std::string_view, 15> fluid_pnpn_known_bcs = {
    "symmetry                 ",
    "velocity_value           ",
    "no_slip                  ",
    "outflow                  ",
    "normal_outflow           ",
    "outflow+user             ",
    "normal_outflow+user      ",
    "outflow+dong             ",
    "normal_outflow+dong      ",
    "shear_stress             ",
    "user_velocity            ",
    "user_pressure            ",
    "blasius_profile          ",
    "wall_model               ",
    "overset_interface        "};

/// Facet-type codes of facets claimed by a velocity and by a pressure condition.
inline constexpr int16_t FLUID_PNPN_VELOCITY_CLAIM = 2;
inline constexpr int16_t FLUID_PNPN_PRESSURE_CLAIM = 1;

/// The velocity condition of `json` (the caller's own copy of the entry; a defaulted "name"
/// stays in it) into the empty slot `object`, or nothing for a keyword without one. "type" is
/// matched exactly after removing trailing blanks; an unknown keyword stops through the type
/// error for "fluid_pnpn boundary conditions". "wall_model" gets "scheme_name" (the scheme's
/// name) added to `json`. "overset_interface" stops: it
/// is not available in this build. Collective (finalize).
void velocity_bc_factory(std::unique_ptr<bc_t>& object, fluid_pnpn_t& scheme, json_file& json,
                         coef_t& coef, user_t& user);
/// The same for the pressure condition; frees and empties `object` first. Conditions on the
/// user's values get "field_name" (the scheme's pressure field) added to `json`.
void pressure_bc_factory(std::unique_ptr<bc_t>& object, fluid_pnpn_t& scheme, json_file& json,
                         coef_t& coef, user_t& user);

/// The steps every fluid condition factory shares: the entry's "zone_indices" (a literal array
/// or a constant's name, checked as below), the condition's own init from `json`, the zones'
/// facets marked in order, "name" (default `prefix` and the first zone, written into `json`),
/// the zone list, finalize. Returns the zones. Collective (finalize).
std::vector<int32_t> fluid_bc_configure(bc_t& bc, json_file& json, coef_t& coef,
                                        std::string_view prefix);

/// Stops unless `zones` is non-empty and every index is a labeled zone (1 to 20). `entry` is
/// the entry's position from 0, as its key path gives it, named in the message when given.
void fluid_pnpn_check_zone_indices(const std::vector<int32_t>& zones,
                                   std::optional<int32_t> entry = std::nullopt);

}  // namespace vork
