/*
 * Rejects each mapping with its own message, so a stop tells which mapping was asked for, while a
 * rank with no points passes through without one.
 */
#include "source_terms/bcknd/device/mappings_device.hpp"

#include "common/utils_error.hpp"

namespace vork {

void permeability_device(void*, double, double, double, int32_t n) {
  if (n < 1) return;
  vork_error("Permeability function not implemented for the current device.");
}

void step_function_device(void*, double, double, double, int32_t n) {
  if (n < 1) return;
  vork_error("Step function not implemented for the current device.");
}

void smooth_step_device(void*, double, double, int32_t n) {
  if (n < 1) return;
  vork_error("Smooth step function not implemented for the current device.");
}

}  // namespace vork
