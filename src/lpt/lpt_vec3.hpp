#pragma once
// Small 3-vector helpers of the particle code: the dot product in component order and the
// Euclidean length formed with scaling (the squares are summed relative to the largest
// magnitude met so far, so no square overflows or underflows), as every length the wrapping
// and the wall collisions compare against a threshold is formed.
#include <array>
#include <cmath>

namespace vork {

using lpt_vec3 = std::array<double, 3>;

inline double lpt_dot3(const lpt_vec3& a, const lpt_vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// Scaled Euclidean length of v.
inline double lpt_norm3(const lpt_vec3& v) {
  double scale = 0.0, ssq = 1.0;
  for (double c : v) {
    if (c == 0.0) continue;
    const double a = std::fabs(c);
    if (scale < a) {
      const double q = scale / a;
      ssq = 1.0 + ssq * (q * q);
      scale = a;
    } else {
      const double q = a / scale;
      ssq = ssq + q * q;
    }
  }
  return scale * std::sqrt(ssq);
}

}  // namespace vork
