/*
 * Applies buoyancy in two device passes per field, first the part proportional to the scalar, then
 * the constant part from the reference value; the two cancel where s equals ref_value.
 */
#include "source_terms/bcknd/device/boussinesq_source_term_device.hpp"

#include "device/device_math.hpp"

namespace vork {

void boussinesq_source_term_compute_device(field_list_t& fields, const field_t& s,
                                           double ref_value, const std::array<double, 3>& g,
                                           double beta) {
  const int32_t n = fields.item_size(0);
  for (int32_t i = 0; i < fields.size(); ++i) {
    device_add2s2(fields.x_d(i), s.x_d(), -beta * g[i], n);
    device_radd(fields.x_d(i), ref_value * g[i] * beta, n);
  }
}

}  // namespace vork
