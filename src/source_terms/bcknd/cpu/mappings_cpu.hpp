#pragma once
// CPU loops of the field mappings: each replaces x[i], i < n, by its kernel's value.
#include <cstdint>

namespace vork {

void step_function_cpu(double* x, double x_step, double value0, double value1, int32_t n);
void permeability_cpu(double* x, double k_0, double k_1, double q, int32_t n);
void smooth_step_cpu(double* x, double edge0, double edge1, int32_t n);

}  // namespace vork
