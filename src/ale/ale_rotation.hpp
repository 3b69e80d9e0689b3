#pragma once
// The orientation of a rigid body from its pivot and two points carried with it, and the
// angles of that orientation for the log. A 3 x 3 matrix is 9 reals, column-major: column 0 is
// the body's image of the x axis, column 1 of y, column 2 of z.
#include "ale/ale_rigid_kinematics.hpp"

namespace vork {

/// The frame of pivot `p` and points `a` (one unit along x at time 0) and `b` (along y):
/// e1 = (a - p) / |a - p|, e3 = e1 x (b - p) normalised, e2 = e3 x e1 (not normalised again).
void ale_rotation_frame(double* rot, const vec3_t& p, const vec3_t& a, const vec3_t& b);

/// The angles in degrees about x, y and z of rot = Rz Ry Rx.
vec3_t ale_rotation_angles_deg(const double* rot);

}  // namespace vork
