#pragma once
// Element-wise differential operators shared by the solvers.
#include <cstdint>

namespace vork {

class coef_t;
class field_t;
class space_t;

/// On rotationally periodic meshes rotates (vx, vy) at the cyclic points, idir 1 one way and
/// 0 the other; vz is unchanged. Nothing on other meshes.
void rotate_cyc_r1(double* vx, double* vy, double* vz, int32_t idir, const coef_t& coef);

/// The CFL number of the velocity (u, v, w) for the step dt: the largest over all points of
/// all ranks of the sum over the reference directions of |dt x velocity along the direction x
/// inverse point spacing| (w is not read in 2-D). Collective over vork_comm.
double cfl(double dt, const field_t& u, const field_t& v, const field_t& w, const space_t& Xh,
           const coef_t& coef, int32_t nelv, int32_t gdim);

}  // namespace vork
