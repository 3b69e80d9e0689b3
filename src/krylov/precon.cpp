/*
 * Passes values straight through: one solve copies host arrays, the other looks up both device
 * addresses first and copies there.
 */
#include "krylov/precon.hpp"

#include "device/device.hpp"
#include "device/device_math.hpp"
#include "math/math.hpp"

namespace vork {

void ident_t::solve(double* z, const double* r, int32_t n) { copy(z, r, n); }

void device_ident_t::solve(double* z, const double* r, int32_t n) {
  void* z_d = device_get_ptr(z);
  void* r_d = device_get_ptr(r);
  device_copy(z_d, r_d, n);
}

}  // namespace vork
