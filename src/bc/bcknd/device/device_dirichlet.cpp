/*
 * Stops the run with an error on either Dirichlet device call, without reading a single argument.
 */
#include "bc/bcknd/device/device_dirichlet.hpp"

#include "common/utils_error.hpp"

namespace vork {

void device_dirichlet_apply_scalar(void*, void*, double, int32_t, void*) {
  vork_error("No device backend configured");
}

void device_dirichlet_apply_vector(void*, void*, void*, void*, double, int32_t, void*) {
  vork_error("No device backend configured");
}

}  // namespace vork
