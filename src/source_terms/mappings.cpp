/*
 * Each mapping hands the field's own array and size to a point-wise CPU kernel that overwrites the
 * values, so a caller needing the input must copy it first.
 */
#include "source_terms/mappings.hpp"

#include "source_terms/bcknd/cpu/mappings_cpu.hpp"

namespace vork {

void step_function_field(field_t& F, double x_step, double value0, double value1) {
  step_function_cpu(F.x(), x_step, value0, value1, F.size());
}

void permeability_field(field_t& F, double k_0, double k_1, double q) {
  permeability_cpu(F.x(), k_0, k_1, q, F.size());
}

void smooth_step_field(field_t& F, double edge0, double edge1) {
  smooth_step_cpu(F.x(), edge0, edge1, F.size());
}

}  // namespace vork
