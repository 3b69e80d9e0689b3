/*
 * Shifts each field by its own constant on the device, one call per field over the first field's
 * size.
 */
#include "source_terms/bcknd/device/const_source_term_device.hpp"

#include "device/device_math.hpp"

namespace vork {

void const_source_term_compute_device(field_list_t& fields, const double* values) {
  const int32_t n = fields.item_size(0);
  for (int32_t i = 0; i < fields.size(); ++i) device_radd(fields.x_d(i), values[i], n);
}

}  // namespace vork
