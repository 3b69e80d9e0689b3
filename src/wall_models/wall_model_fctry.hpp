#pragma once
// Wall models by name: the five built-in names, then the user types registered with
// register_wall_model (a process-wide list, appended to only, searched in registration
// order). Names are compared without trailing blanks, case-sensitively; the type error lists
// only the built-in names.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "wall_models/wall_model.hpp"

namespace vork {

/// User type names have at most this many characters (trailing blanks aside).
inline constexpr std::size_t WALL_MODEL_TYPE_LEN = 20;

/// The built-in names, in the order the type error lists them.
inline constexpr std::array<std::string_view, 5> wallm_known_types = {
    "spalding", "cai_sagaut_model_ii", "rough_log_law", "most", "richardson"};

/// Receives an empty holder and leaves a default, not yet initialised model of the user's type.
using wall_model_allocate_t = std::function<void(std::unique_ptr<wall_model_t>&)>;

/// Adds a user type. A built-in name or one registered before stops through
/// vork_type_registration_error; a name longer than WALL_MODEL_TYPE_LEN characters stops with
/// "Wall model type name <name> is longer than 20 characters".
void register_wall_model(std::string_view type_name, wall_model_allocate_t allocator);
/// The number of registered user types.
int32_t wall_model_registry_size();

/// Frees and releases what `object` holds, then makes it a default model of the named type;
/// an unknown name stops through vork_type_error. A user allocator that leaves the holder
/// empty stops with "Wall model allocator of type <name> created no model".
/// With `key`, the type error names the case-file key that holds the name.
void wall_model_allocator(std::unique_ptr<wall_model_t>& object, std::string_view type_name,
                          std::string_view key = {});

/// Reads "model" and "h_index" (a literal integer) from `json`, allocates, then init.
void wall_model_factory(std::unique_ptr<wall_model_t>& object, std::string_view scheme_name,
                        coef_t& coef, const std::vector<int32_t>& msk,
                        const std::vector<int32_t>& facet, json_file& json);

}  // namespace vork
