/*
 * Validates the dimension, resolves the device copies of the four arrays, then stops with an
 * error.
 */
#include "math/fdm_device.hpp"

#include "common/utils_error.hpp"

namespace vork {

void fdm_do_fast_device(double* e, double* r, const double* s, const double* d, int32_t /*nl*/,
                        int32_t ldim, int32_t nelv, void* /*strm*/) {
  if (ldim != 3) vork_error("fdm dim not supported");
  // A rank without elements returns before the lookups, so its arrays need no device copies.
  if (nelv < 1) return;
  void* e_d = device_get_ptr(e);
  void* r_d = device_get_ptr(r);
  void* s_d = device_get_ptr(s);
  void* d_d = device_get_ptr(d);
  (void)e_d, (void)r_d, (void)s_d, (void)d_d;
  vork_error("No device backend configured");
}

}  // namespace vork
