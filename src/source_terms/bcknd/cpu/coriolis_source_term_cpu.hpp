#pragma once
// CPU kernel of the Coriolis source term.
#include <array>

#include "field/field.hpp"
#include "field/field_list.hpp"

namespace vork {

/// (fx, fy, fz) <- (fx, fy, fz) - 2 omega x (u - u_geo) over the first field's points; each
/// cross-product component is formed, then doubled.
void coriolis_source_term_compute_cpu(const field_t& u, const field_t& v, const field_t& w,
                                      field_list_t& fields, const std::array<double, 3>& omega,
                                      const std::array<double, 3>& u_geo);

}  // namespace vork
