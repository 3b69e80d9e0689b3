/*
 * Symmetry entry point without a device backend: it stops whatever the three counts are.
 */
#include "bc/bcknd/device/device_symmetry.hpp"

#include "common/utils_error.hpp"

namespace vork {

void device_symmetry_apply_vector(void*, void*, void*, void*, void*, void*, int32_t, int32_t,
                                  int32_t, void*) {
  vork_error("No device backend configured");
}

}  // namespace vork
