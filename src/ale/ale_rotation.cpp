/*
 * Builds an orthonormal frame from three points by normalising one edge and taking cross products,
 * and converts such a matrix back to angles in degrees. Both use the same column-major layout.
 */
#include "ale/ale_rotation.hpp"

#include <cmath>

namespace vork {

namespace {

constexpr double rad_to_deg = 57.29577951308232;

double norm(const vec3_t& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

vec3_t cross(const vec3_t& a, const vec3_t& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

// Needs a apart from p, and b off the line through both, or a norm is zero. With p at the origin,
// a = (1,0,0) and b = (0,1,0), the result is the identity.
void ale_rotation_frame(double* rot, const vec3_t& p, const vec3_t& a, const vec3_t& b) {
  vec3_t e1{a[0] - p[0], a[1] - p[1], a[2] - p[2]};
  const vec3_t rb{b[0] - p[0], b[1] - p[1], b[2] - p[2]};
  const double n1 = norm(e1);
  for (double& c : e1) c = c / n1;
  vec3_t e3 = cross(e1, rb);
  const double n3 = norm(e3);
  for (double& c : e3) c = c / n3;
  const vec3_t e2 = cross(e3, e1);
  for (int i = 0; i < 3; ++i) {
    rot[i] = e1[i];
    rot[i + 3] = e2[i];
    rot[i + 6] = e3[i];
  }
}

vec3_t ale_rotation_angles_deg(const double* rot) {
  // R(r, c) with r, c from 0 sits at rot[r + 3 c].
  auto R = [rot](int r, int c) { return rot[r + 3 * c]; };
  const double ax = std::atan2(R(2, 1), R(2, 2));
  // The square root is never negative, which confines ay to -90 to 90 degrees.
  const double ay = std::atan2(-R(2, 0), std::sqrt(R(2, 1) * R(2, 1) + R(2, 2) * R(2, 2)));
  const double az = std::atan2(R(1, 0), R(0, 0));
  return {ax * rad_to_deg, ay * rad_to_deg, az * rad_to_deg};
}

}  // namespace vork
