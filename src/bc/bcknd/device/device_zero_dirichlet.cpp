/*
 * Homogeneous-condition entry points without a device backend: both stop even for m = 0, so
 * callers test for an empty mask first.
 */
#include "bc/bcknd/device/device_zero_dirichlet.hpp"

#include "common/utils_error.hpp"

namespace vork {

void device_zero_dirichlet_apply_vector(void*, void*, void*, void*, int32_t, void*) {
  vork_error("No device backend configured");
}

void device_zero_dirichlet_apply_scalar(void*, void*, int32_t, void*) {
  vork_error("No device backend configured");
}

}  // namespace vork
