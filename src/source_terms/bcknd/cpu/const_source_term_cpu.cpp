/*
 * Shifts each field by its own constant; an empty list returns before the first field's size is
 * asked for.
 */
#include "source_terms/bcknd/cpu/const_source_term_cpu.hpp"

#include "math/math.hpp"

namespace vork {

void const_source_term_compute_cpu(field_list_t& fields, const double* values) {
  if (fields.size() == 0) return;
  const int32_t n = fields.item_size(0);
  for (int32_t i = 0; i < fields.size(); ++i) cadd(fields.x(i), values[i], n);
}

}  // namespace vork
