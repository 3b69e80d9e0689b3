#pragma once
// Building and releasing the preconditioner an owner of a solve holds. The factory only
// creates the object; precon_init_by_type then initialises it by its dynamic type (the Jacobi
// family with the geometric factors, dofmap and gather-scatter; hsmg_t and phmg_t with the
// condition list and their parameters; an ident_t needs nothing), and the owner attaches it
// to its Krylov solver.
#include <array>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "common/json_utils.hpp"
#include "krylov/precon.hpp"

namespace vork {

class bc_list_t;
class coef_t;
class dofmap_t;
class gs_t;

/// The valid preconditioner names, in the order the type error lists them.
inline constexpr std::array<std::string_view, 4> pc_known_types = {"jacobi", "hsmg", "phmg",
                                                                   "ident"};

/// Releases (precon_destroy) and destroys what `pc` holds, then puts a new, uninitialised
/// preconditioner for `type_name` (trailing blanks ignored, otherwise exact) into it:
/// "jacobi" jacobi_t, "hsmg" hsmg_t, "phmg" phmg_t, "ident" ident_t. Any other name stops
/// through the type error of "preconditioner" with the valid names.
void precon_factory(std::unique_ptr<pc_t>& pc, std::string_view type_name);

/// Releases the contents of the held preconditioner by its dynamic type (the Jacobi family,
/// hsmg_t and phmg_t through their free; identities need nothing); the object stays in the
/// slot. Nothing for an empty slot.
void precon_destroy(std::unique_ptr<pc_t>& pc);

/// Initialises the preconditioner by its dynamic type on an owner's operator data: the Jacobi
/// family on the coefficients, dofmap and gather-scatter; hsmg_t and phmg_t on the
/// coefficients, the condition list (its marked facets as they are now) and `params`; an
/// identity needs nothing. Collective for every type but the identities.
void precon_init_by_type(pc_t& pc, coef_t& coef, dofmap_t& dof, gs_t& gs, bc_list_t& bcs,
                         json_file& params);

/// Stops when `value`, read at `key` of a preconditioner's `params`, is not one of `words`
/// (trailing blanks ignored), naming the key by its path in the case and the value:
/// "Parameter <path> is "Schwarz", but must be "jacobi" or "schwarz"". `shown`, when given,
/// is the path of `params` in the case ("case.fluid.pressure_solver.preconditioner.").
void precon_check_word(const json_file& params, std::string_view key, std::string_view value,
                       std::initializer_list<std::string_view> words,
                       std::string_view shown = "");

}  // namespace vork
