/*
 * Stops the run with an error when inflow values are requested on a device.
 */
#include "bc/bcknd/device/device_inflow.hpp"

#include "common/utils_error.hpp"

namespace vork {

void device_inflow_apply_vector(void*, void*, void*, void*, const double*, int32_t, void*) {
  vork_error("No device backend configured");
}

}  // namespace vork
