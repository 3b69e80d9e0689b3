/*
 * The entries ignore their addresses and sizes and hand just the element count to one helper, so a
 * rank without elements passes through and a positive count stops.
 */
#include "math/schwarz_device.hpp"

#include "common/utils_error.hpp"

namespace vork {

namespace {
void need(int32_t nelv) {
  if (nelv < 1) return;
  vork_error("No device backend configured");
}
}  // namespace

void device_schwarz_toext3d(void*, void*, int32_t, int32_t nelv, void*) { need(nelv); }
void device_schwarz_toreg3d(void*, void*, int32_t, int32_t nelv, void*) { need(nelv); }
void device_schwarz_extrude(void*, int32_t, double, void*, int32_t, double, int32_t, int32_t,
                            int32_t, int32_t nelv, void*) {
  need(nelv);
}

}  // namespace vork
