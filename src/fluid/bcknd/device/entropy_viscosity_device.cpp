/*
 * Each entry reduces its arguments to one count for device_need and leaves the arrays untouched.
 */
#include "fluid/bcknd/device/entropy_viscosity_device.hpp"

#include "device/device.hpp"

namespace vork {

void entropy_viscosity_compute_residual_device(void*, void*, void*, void*, void*, const double*,
                                               double, int32_t n) {
  device_need(n);
}
void entropy_viscosity_compute_viscosity_device(void*, void*, void*, double, double, int32_t n) {
  device_need(n);
}
void entropy_viscosity_clamp_to_low_order_device(void*, void*, void*, double, int32_t n) {
  device_need(n);
}
// Either size can make the work empty: lx = 0 with nelv = 5 passes 0 and returns. Otherwise nelv
// alone decides, which avoids forming lx^3 nelv in 32 bits.
void entropy_viscosity_apply_element_max_device(void*, int32_t lx, int32_t nelv) {
  device_need(lx < 1 ? 0 : nelv);
}
void entropy_viscosity_smooth_divide_device(void*, void*, void*, int32_t n) { device_need(n); }

}  // namespace vork
