#pragma once
// Element-wise differential operators shared by the solvers.
#include <cstdint>

namespace vork {

class coef_t;

/// On rotationally periodic meshes rotates (vx, vy) at the cyclic points, idir 1 one way and
/// 0 the other; vz is unchanged. Nothing on other meshes.
void rotate_cyc_r1(double* vx, double* vy, double* vz, int32_t idir, const coef_t& coef);

}  // namespace vork
