/*
 * Builds the Coriolis force from device array operations: velocity relative to u_geo in scratch
 * slots 0 to 2, its scaled cross product in slots 3 to 5, then one addition per force field.
 */
#include "source_terms/bcknd/device/coriolis_source_term_device.hpp"

#include "device/device_math.hpp"
#include "fluid/fluid_scratch.hpp"

namespace vork {

void coriolis_source_term_compute_device(const field_t& u, const field_t& v, const field_t& w,
                                         field_list_t& fields, const std::array<double, 3>& omega,
                                         const std::array<double, 3>& u_geo) {
  const int32_t n = fields.item_size(0);
  scratch_fields<6> s;  // du dv dw cx cy cz
  const field_t* const vel[3] = {&u, &v, &w};
  for (int k = 0; k < 3; ++k) {
    // The shift by u_geo is made on a copy, since u, v and w are inputs.
    device_copy(s.x_d(k), vel[k]->x_d(), n);
    device_radd(s.x_d(k), -u_geo[k], n);
  }
  const double ox = omega[0], oy = omega[1], oz = omega[2];
  // The factor -2 is folded into the coefficients, so the last loop is a plain addition.
  device_add3s2(s.x_d(3), s.x_d(2), s.x_d(1), -2.0 * oy, 2.0 * oz, n);
  device_add3s2(s.x_d(4), s.x_d(0), s.x_d(2), -2.0 * oz, 2.0 * ox, n);
  device_add3s2(s.x_d(5), s.x_d(1), s.x_d(0), -2.0 * ox, 2.0 * oy, n);
  for (int k = 0; k < 3; ++k) device_add2(fields.x_d(k), s.x_d(3 + k), n);
}

}  // namespace vork
