#pragma once
// The Boussinesq source term on device memory. This build has no device backend: a field
// with points stops at its first device kernel ("No device backend configured").
#include <array>

#include "field/field.hpp"
#include "field/field_list.hpp"

namespace vork {

/// fields(i) += beta g(i) (ref_value - s) at every point, for every field of the list.
void boussinesq_source_term_compute_device(field_list_t& fields, const field_t& s,
                                           double ref_value, const std::array<double, 3>& g,
                                           double beta);

}  // namespace vork
