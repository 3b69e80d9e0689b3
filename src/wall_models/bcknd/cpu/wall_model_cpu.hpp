#pragma once
// What the wall-model kernels share: the velocity at each wall point's sampling point and
// its part tangential to the wall.
#include <array>
#include <cmath>
#include <cstdint>

namespace vork {

/// Floor of the kernels' divisions: the double-precision machine epsilon.
inline constexpr double WALL_MODEL_EPS = 2.220446049250313e-16;

/// The velocity arrays (lx^3 points per element) and the sampling points (indices from 0)
/// and unit outward normals of the wall points.
struct wall_sample_t {
  const double* u;
  const double* v;
  const double* w;
  const int32_t* ind_r;
  const int32_t* ind_s;
  const int32_t* ind_t;
  const int32_t* ind_e;
  const double* n_x;
  const double* n_y;
  const double* n_z;
  int32_t lx;

  /// Offset of point (r, s, t) of element e in an array of lx^3 points per element.
  int64_t at(int32_t r, int32_t s, int32_t t, int32_t e) const {
    const int64_t n = lx;
    return r + n * (s + n * (t + n * e));
  }
  /// Offset of the sampling point of wall point i.
  int64_t sampled(int32_t i) const { return at(ind_r[i], ind_s[i], ind_t[i], ind_e[i]); }

  /// Tangential velocity (x, y, z) at the sampling point of wall point i and its length.
  std::array<double, 4> tangential(int32_t i) const {
    const int64_t q = sampled(i);
    const double us = u[q], vs = v[q], ws = w[q];
    const double un = n_x[i] * us + n_y[i] * vs + n_z[i] * ws;
    const double tx = us - n_x[i] * un, ty = vs - n_y[i] * un, tz = ws - n_z[i] * un;
    return {tx, ty, tz, std::sqrt(tx * tx + ty * ty + tz * tz)};
  }
};

}  // namespace vork
