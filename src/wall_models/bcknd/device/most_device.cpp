/*
 * Checks the name of the temperature condition before stopping, so a misspelt name is reported
 * ahead of the missing backend.
 */
#include "wall_models/bcknd/device/most_device.hpp"

#include "common/utils_error.hpp"
#include "wall_models/bcknd/device/stratified_wall_device.hpp"

namespace vork {

void most_compute_device(const stratified_wall_t&, const stratified_params_t&,
                         std::string_view bc_type) {
  (void)stratified_device_temp_bc(bc_type, "most_device");
  vork_error("No device backend configured");
}

}  // namespace vork
