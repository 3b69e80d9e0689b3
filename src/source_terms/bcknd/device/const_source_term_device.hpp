#pragma once
// The constant source term on device memory. This build has no device backend: a field with
// points stops at its first device kernel ("No device backend configured").
#include "field/field_list.hpp"

namespace vork {

/// fields(i) += values(i) at every point, for every field of the list.
void const_source_term_compute_device(field_list_t& fields, const double* values);

}  // namespace vork
