/*
 * Stops the run with an error whenever the outflow pressure is requested on a device.
 */
#include "bc/bcknd/device/device_dong_outflow.hpp"

#include "common/utils_error.hpp"

namespace vork {

void device_dong_outflow_apply_scalar(void*, void*, void*, void*, void*, void*, void*, void*,
                                      double, double, int32_t, void*) {
  vork_error("No device backend configured");
}

}  // namespace vork
