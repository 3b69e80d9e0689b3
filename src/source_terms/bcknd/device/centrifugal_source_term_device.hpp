#pragma once
// The centrifugal source term on device memory. This build has no device backend: a field
// with points stops at its first device kernel ("No device backend configured").
#include <array>

#include "field/field_list.hpp"

namespace vork {

/// fields(1..3) += -omega x (omega x (x - ref_point)) at every point of the first field's
/// dofmap.
void centrifugal_source_term_compute_device(const std::array<double, 3>& omega,
                                            const std::array<double, 3>& ref_point,
                                            field_list_t& fields);

}  // namespace vork
