#pragma once
// Builds source terms by "type": the ten built-in names, then the user types registered with
// register_source_term (a process-wide list, appended to only, searched in registration
// order). Names are compared without their trailing blanks and case-sensitively; the type
// error lists only the built-in names.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "source_terms/source_term.hpp"

namespace vork {

/// User type names have at most this many characters (trailing blanks aside).
inline constexpr std::size_t SOURCE_TERM_TYPE_LEN = 20;

/// The built-in type names, in the order the type error lists them.
inline constexpr std::array<std::string_view, 10> source_known_types = {
    "constant", "boussinesq",  "coriolis", "centrifugal", "gradient_jump_penalty",
    "brinkman", "sponge",      "field",    "hpfrt",       "translation"};

/// Receives an empty slot and leaves a new, not yet initialised term of the user's type in it.
using source_term_allocate_t = std::function<void(std::unique_ptr<source_term_t>&)>;

/// Adds a user type. A built-in name or one registered before stops through
/// vork_type_registration_error; a name longer than SOURCE_TERM_TYPE_LEN characters stops
/// with "Source term type name <name> is longer than 20 characters".
void register_source_term(std::string_view type_name, source_term_allocate_t allocator);
/// The number of registered user types.
int32_t source_term_registry_size();

/// Frees and destroys what `object` holds, then makes it a default term of the named type;
/// an unknown name stops through vork_type_error. A user allocator that leaves the slot empty
/// stops with "Source term allocator of type <name> created no term".
/// With `key`, the type error names the case-file key that holds the name.
void source_term_allocator(std::unique_ptr<source_term_t>& object, std::string_view type_name,
                           std::string_view key = {});

/// Reads the required "type" of the entry `json`, allocates and initialises the term.
void source_term_factory(std::unique_ptr<source_term_t>& object, json_file& json,
                         const field_list_t& rhs_fields, coef_t& coef,
                         std::string_view variable_name);

}  // namespace vork
