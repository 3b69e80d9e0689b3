#pragma once
// Point-wise mappings of a field's values, in place over the whole field: a step function, a
// rational permeability interpolation and a smooth step (they turn a distance or an indicator
// into a solid indicator and a permeability).
#include "field/field.hpp"

namespace vork {

/// v <- value0 where v > x_step, value1 elsewhere (at the step and for NaN too).
void step_function_field(field_t& F, double x_step, double value0, double value1);
/// v <- ((v (k_1 - k_0)) (1 + q)) / (v + q) + k_0: k_0 at 0, k_1 at 1; q sets the curvature.
/// Not guarded at v = -q.
void permeability_field(field_t& F, double k_0, double k_1, double q);
/// v <- 6t^5 - 15t^4 + 10t^3 with t = (v - edge0) / (edge1 - edge0) clamped to [0, 1] (a NaN
/// ratio, as for edge0 = edge1 = v, clamps to 1).
void smooth_step_field(field_t& F, double edge0, double edge1);

}  // namespace vork
