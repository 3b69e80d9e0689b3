#pragma once
// The preconditioner of a case-file name, and its release by type.
#include <array>
#include <memory>
#include <string_view>

#include "krylov/precon.hpp"

namespace vork {

/// The valid preconditioner names, in the order the type error lists them.
inline constexpr std::array<std::string_view, 4> pc_known_types = {"jacobi", "hsmg", "phmg",
                                                                   "ident"};

/// Releases what the slot holds, then allocates the named preconditioner (trailing blanks
/// ignored, otherwise exact) with its defaults; an unknown name stops through the type error.
void precon_factory(std::unique_ptr<pc_t>& pc, std::string_view type_name);
/// Releases the contents of the held preconditioner by its type; the object stays.
void precon_destroy(std::unique_ptr<pc_t>& pc);

}  // namespace vork
