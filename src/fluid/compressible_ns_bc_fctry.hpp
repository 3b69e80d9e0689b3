#pragma once
// The boundary-condition factories of the compressible scheme: one entry of
// case.fluid.boundary_conditions becomes one condition of the velocity, the pressure or the
// density list, and nothing for the other two. A factory initialises the condition from the
// entry, marks the entry's zones, names it and finalizes it.
#include <array>
#include <memory>
#include <string_view>

#include "bc/bc.hpp"
#include "common/json_utils.hpp"

namespace vork {

class coef_t;
class fluid_scheme_compressible_ns_t;
struct user_t;

/// The keywords of the compressible conditions as the type error lists them (25 characters
/// each).
inline constexpr std::array<std::string_view, 7> compressible_known_bcs = {
    "velocity_value           ",
    "density_value            ",
    "pressure_value           ",
    "no_slip                  ",
    "symmetry                 ",
    "outflow                  ",
    "normal_outflow           "};

/// "no_slip" (zero_dirichlet_t), "symmetry" (symmetry_t) or "velocity_value" (inflow_t) into
/// the empty slot `object`; another known keyword leaves it empty; an unknown one stops
/// through the type error for "compressible boundary conditions". "type" is matched exactly
/// after removing trailing blanks. A defaulted "name" ("velocity_bc_<first zone>") is written
/// into `json`. Collective (finalize).
void velocity_bc_factory(std::unique_ptr<bc_t>& object, fluid_scheme_compressible_ns_t& scheme,
                         json_file& json, coef_t& coef, user_t& user);
/// The same for "outflow" and "normal_outflow" (zero_dirichlet_t) and "pressure_value"
/// (dirichlet_t); default name "pressure_bc_<first zone>".
void pressure_bc_factory(std::unique_ptr<bc_t>& object, fluid_scheme_compressible_ns_t& scheme,
                         json_file& json, coef_t& coef, user_t& user);
/// The same for "density_value" (dirichlet_t); default name "density_bc_<first zone>".
void density_bc_factory(std::unique_ptr<bc_t>& object, fluid_scheme_compressible_ns_t& scheme,
                        json_file& json, coef_t& coef, user_t& user);

}  // namespace vork
