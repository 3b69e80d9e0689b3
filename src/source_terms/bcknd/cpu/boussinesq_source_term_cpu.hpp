#pragma once
// CPU kernel of the Boussinesq source term.
#include <array>

#include "field/field.hpp"
#include "field/field_list.hpp"

namespace vork {

/// For each field k of the list: f_k <- f_k + (-(beta g_k)) s, then f_k <- f_k + ref (g_k beta),
/// two passes over the first field's points.
void boussinesq_source_term_compute_cpu(field_list_t& fields, const field_t& s, double ref_value,
                                        const std::array<double, 3>& g, double beta);

}  // namespace vork
