#pragma once
// Builds a field filter from its type name: "elementwise" (the modal filter) or "PDE" (the
// Helmholtz-equation filter), initialised from the filter's JSON object.
#include <array>
#include <memory>
#include <string_view>

#include "filter/filter.hpp"

namespace vork {

/// The names the factory knows, as the type error lists them.
inline constexpr std::array<std::string_view, 2> filter_known_types = {"elementwise", "PDE"};

/// Frees and destroys what `object` holds, then makes it a filter of the named type
/// (trailing blanks ignored, compared case-sensitively with leading blanks kept) and calls
/// its init with json and coef. An unknown name stops through vork_type_error.
void filter_factory(std::unique_ptr<filter_t>& object, std::string_view type_name,
                    json_file& json, coef_t& coef);

}  // namespace vork
