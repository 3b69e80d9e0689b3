#pragma once
// The flow scheme of a case-file name: the one place where concrete schemes are named.
#include <array>
#include <memory>
#include <string_view>

#include "fluid/fluid_scheme_base.hpp"

namespace vork {

/// The valid scheme names as the type error lists them (20 characters each).
inline constexpr std::array<std::string_view, 2> fluid_known_types = {
    "pnpn                ", "compressible        "};

/// Frees and releases the scheme `object` holds, then allocates the scheme named `type_name`
/// (trailing blanks ignored, otherwise exact) with its declared defaults; the caller calls
/// init next. Another name stops through the type error for "fluid scheme base", naming
/// `key` (the case-file key of the name) when given. Logs nothing.
void fluid_scheme_base_factory(std::unique_ptr<fluid_scheme_base_t>& object,
                               std::string_view type_name, std::string_view key = {});

}  // namespace vork
