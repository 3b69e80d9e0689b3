/*
 * Flux-condition entry points for a build without a device backend: a count below 1 returns
 * quietly, and a larger one ends in the error stop.
 */
#include "bc/bcknd/device/device_neumann.hpp"

#include "common/utils_error.hpp"

namespace vork {

void device_neumann_apply_scalar(void*, void*, void*, void*, void*, int32_t, int32_t m, void*) {
  if (m < 1) return;
  vork_error("No device backend configured");
}

void device_neumann_apply_vector(void*, void*, void*, void*, void*, void*, void*, void*, void*,
                                 int32_t, int32_t m, void*) {
  if (m < 1) return;
  vork_error("No device backend configured");
}

}  // namespace vork
