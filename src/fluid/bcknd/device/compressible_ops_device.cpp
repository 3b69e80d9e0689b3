/*
 * Each entry hands its point count to device_need and does nothing else, so no array is read or
 * written: n = 0 returns at once, n = 1 stops the run. Array parameters are all void*, so the
 * compiler cannot catch swapped arguments and callers must keep the header's order.
 */
#include "fluid/bcknd/device/compressible_ops_device.hpp"

#include "device/device.hpp"

namespace vork {

void compressible_ops_device_update_uvw(void*, void*, void*, void*, void*, void*, void*,
                                        int32_t n) {
  device_need(n);
}
void compressible_ops_device_update_mxyz_p_ruvw(void*, void*, void*, void*, void*, void*, void*,
                                                void*, void*, void*, double, int32_t n) {
  device_need(n);
}
void compressible_ops_device_update_e(void*, void*, void*, double, int32_t n) { device_need(n); }
void compressible_ops_device_update_temperature(void*, void*, void*, double, int32_t n) {
  device_need(n);
}
void compressible_ops_device_compute_entropy(void*, void*, void*, double, int32_t n) {
  device_need(n);
}
// gamma sits between the velocity and p here, not just before n as in the other entries that take
// it.
void compressible_ops_device_compute_max_wave_speed(void*, void*, void*, void*, double, void*,
                                                    void*, int32_t n) {
  device_need(n);
}
void compressible_ops_device_ns_flux_prepare(void*, void*, void*, void*, void*, void*, void*,
                                             void*, void*, void*, void*, void*, void*,
                                             int32_t n) {
  device_need(n);
}
void compressible_ops_device_ns_flux_finalize(void*, void*, void*, void*, void*, void*, void*,
                                              void*, void*, void*, void*, void*, void*, void*,
                                              void*, int32_t n) {
  device_need(n);
}
// Overwrites q and h1 from the prepare step, so it must follow the stress operator and the
// gradient of q that use them.
void compressible_ops_device_ns_flux_temperature(void*, void*, void*, void*, void*, double,
                                                 int32_t n) {
  device_need(n);
}

}  // namespace vork
