/*
 * Forms the centrifugal force with whole-array device operations, keeping r and the two cross
 * products in six scratch fields before adding the result to the force fields.
 */
#include "source_terms/bcknd/device/centrifugal_source_term_device.hpp"

#include "device/device_math.hpp"
#include "fluid/fluid_scratch.hpp"
#include "sem/dofmap.hpp"

namespace vork {

void centrifugal_source_term_compute_device(const std::array<double, 3>& omega,
                                            const std::array<double, 3>& ref_point,
                                            field_list_t& fields) {
  const int32_t n = fields.item_size(0);
  const dofmap_t& dof = *fields.dof(0);
  scratch_fields<6> s;  // rx ry rz ax ay az
  void* const x_d[3] = {dof.x_d, dof.y_d, dof.z_d};
  // The shifted coordinates go to scratch, which leaves the dofmap's own arrays as they are.
  for (int k = 0; k < 3; ++k) device_cadd2(s.x_d(k), x_d[k], -ref_point[k], n);
  const double ox = omega[0], oy = omega[1], oz = omega[2];
  // a = omega x r
  device_add3s2(s.x_d(3), s.x_d(2), s.x_d(1), oy, -oz, n);
  device_add3s2(s.x_d(4), s.x_d(0), s.x_d(2), oz, -ox, n);
  device_add3s2(s.x_d(5), s.x_d(1), s.x_d(0), ox, -oy, n);
  // r = -omega x a
  device_add3s2(s.x_d(0), s.x_d(5), s.x_d(4), -oy, oz, n);
  // Slot 0 already holds a result here. That is fine because these three calls read only slots 3
  // to 5, where a is complete.
  device_add3s2(s.x_d(1), s.x_d(3), s.x_d(5), -oz, ox, n);
  device_add3s2(s.x_d(2), s.x_d(4), s.x_d(3), -ox, oy, n);
  for (int k = 0; k < 3; ++k) device_add2(fields.x_d(k), s.x_d(k), n);
}

}  // namespace vork
