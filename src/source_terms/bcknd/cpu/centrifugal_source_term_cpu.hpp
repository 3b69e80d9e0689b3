#pragma once
// CPU kernel of the centrifugal source term.
#include <array>

#include "field/field_list.hpp"

namespace vork {

/// (fx, fy, fz) <- (fx, fy, fz) - omega x (omega x (x - ref_point)) at the points of the
/// first field's dofmap.
void centrifugal_source_term_compute_cpu(const std::array<double, 3>& omega,
                                         const std::array<double, 3>& ref_point,
                                         field_list_t& fields);

}  // namespace vork
