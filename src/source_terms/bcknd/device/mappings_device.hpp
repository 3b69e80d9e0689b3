#pragma once
// Device forms of the Brinkman term's mappings (permeability_cpu, step_function_cpu,
// smooth_step_cpu), x a device array mapped in place. This build has no device backend:
// n < 1 returns, anything else stops with the mapping's own message.
#include <cstdint>

namespace vork {

/// x = k_0 + (k_1 - k_0) x (1 + q) / (x + q).
void permeability_device(void* x_d, double k_0, double k_1, double q, int32_t n);
/// x = value_0 where x > x_step, else value_1.
void step_function_device(void* x_d, double x_step, double value_0, double value_1, int32_t n);
/// t = clamp((x - edge_0) / (edge_1 - edge_0), 0, 1); x = t^3 (10 + t (6 t - 15)).
void smooth_step_device(void* x_d, double edge_0, double edge_1, int32_t n);

}  // namespace vork
