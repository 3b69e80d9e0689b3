#pragma once
// The Coriolis source term on device memory. This build has no device backend: a field with
// points stops at its first device copy ("no device backend configured").
#include <array>

#include "field/field.hpp"
#include "field/field_list.hpp"

namespace vork {

/// fields(1..3) += -2 omega x ((u, v, w) - u_geo) at every point.
void coriolis_source_term_compute_device(const field_t& u, const field_t& v, const field_t& w,
                                         field_list_t& fields, const std::array<double, 3>& omega,
                                         const std::array<double, 3>& u_geo);

}  // namespace vork
