#pragma once
// What the device forms of the two stratified wall laws share: the temperature condition
// named as the case file writes it, checked on the host before any device work.
#include <string_view>

#include "wall_models/bcknd/cpu/stratified_wall_cpu.hpp"

namespace vork {

/// The condition of `type` left-adjusted and trimmed, compared case-sensitively: "dirichlet"
/// or "neumann". Anything else stops with "Neumann/Dirichlet bc not specified correctly
/// (<model>)".
temp_bc_t stratified_device_temp_bc(std::string_view type, std::string_view model);

}  // namespace vork
