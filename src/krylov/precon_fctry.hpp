#pragma once
// Building and releasing the preconditioner an owner of a solve holds. The factory only
// creates the object: the caller initialises it by its dynamic type (jacobi_t::init with its
// geometric factors, dofmap and gather-scatter; hsmg_t::init; phmg_t's initialiser; an
// ident_t needs nothing) and attaches it to its Krylov solver.
#include <array>
#include <memory>
#include <string_view>

#include "krylov/precon.hpp"

namespace vork {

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

}  // namespace vork
