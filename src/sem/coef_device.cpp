/*
 * Provides the device entry points for the geometry generators in a build without a device
 * backend. None of them computes anything: each ignores its device addresses and passes its
 * element or point count to need, which decides between a quiet return and a stop.
 */
#include "sem/coef_device.hpp"

#include "common/utils_error.hpp"

namespace vork {

namespace {
// A count of zero or less returns quietly, so a rank that holds no elements may still make the
// call.
void need(int32_t count) {
  if (count < 1) return;
  vork_error("No device backend configured");
}
}  // namespace

void device_coef_generate_geo(void*, void*, void*, void*, void*, void*, void*, void*, void*,
                              void*, void*, void*, void*, void*, void*, void*, void*, int32_t,
                              int32_t nelv, int32_t, void*) {
  need(nelv);
}

void device_coef_generate_dxydrst(void*, void*, void*, void*, void*, void*, void*, void*, void*,
                                  void*, void*, void*, void*, void*, void*, void*, void*, void*,
                                  void*, void*, void*, void*, void*, void*, void*, void*,
                                  int32_t, int32_t nelv, void*) {
  need(nelv);
}

void device_coef_generate_mass(void*, void*, void*, void*, int32_t, int32_t nelv, void*) {
  need(nelv);
}

void device_coef_generate_area_and_normal(void*, void*, void*, void*, void*, void*, void*, void*,
                                          void*, void*, void*, void*, void*, void*, int32_t,
                                          int32_t nelv, void*) {
  need(nelv);
}

void device_coef_get_normal(void*, void*, void*, void*, void*, void*, void*, void*, int32_t,
                            int32_t m, void*) {
  // The count tested here is m, not a number of elements.
  need(m);
}

}  // namespace vork
