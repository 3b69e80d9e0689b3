/*
 * Lets a rank that holds no elements pass, as it has nothing to compute, and stops the run on a
 * rank that holds some.
 */
#include "source_terms/bcknd/device/gradient_jump_penalty_device.hpp"

#include "common/utils_error.hpp"

namespace vork {

void device_pick_facet_value_hex(void*, void*, int32_t, int32_t nelv) {
  if (nelv < 1) return;
  vork_error("No device backend configured");
}

void device_gradient_jump_penalty_finalize(void*, void*, void*, int32_t, int32_t nelv) {
  if (nelv < 1) return;
  vork_error("No device backend configured");
}

}  // namespace vork
