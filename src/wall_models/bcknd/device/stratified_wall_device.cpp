/*
 * Maps a blank-padded condition name to its enum value, or stops with an error naming the calling
 * model.
 */
#include "wall_models/bcknd/device/stratified_wall_device.hpp"

#include <string>

#include "common/utils_error.hpp"

namespace vork {

temp_bc_t stratified_device_temp_bc(std::string_view type, std::string_view model) {
  const std::size_t first = type.find_first_not_of(' ');
  // A name of blanks alone has no first character to cut at, and substr(npos) would throw; the
  // empty view matches neither name and reaches the error.
  const std::string_view t =
      trim_trailing(first == std::string_view::npos ? std::string_view{} : type.substr(first));
  if (t == "dirichlet") return temp_bc_t::dirichlet;
  if (t == "neumann") return temp_bc_t::neumann;
  vork_error("Neumann/Dirichlet bc not specified correctly (" + std::string(model) + ")");
}

}  // namespace vork
