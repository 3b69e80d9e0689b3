/*
 * Brings particles that left a periodic domain back into it, by whole shifts along up to three
 * directions or by whole sector rotations about the z axis. Both wraps count the periods with
 * lpt_periods_below, once for the lower bound and once, with negated arguments, for the upper one.
 * The rotational wrap also turns the vectors that travel with a particle, so they keep their
 * direction relative to the sector.
 */
#include "lpt/bcknd/cpu/lpt_periodic_bc_cpu.hpp"

#include <cmath>

namespace vork {

namespace {

constexpr double TWO_PI = 2.0 * 3.141592653589793;
constexpr double TOL = 1e-8;

}  // namespace

// (0, -1) has atan2 = -pi/2 and gives 3 pi/2. An angle a rounding error below zero becomes 2 pi in
// the sum, which fmod then takes to 0.
double lpt_theta(double x, double y) {
  // The remainder taken with the sign of the divisor; + 0.0 turns a -0 into +0.
  double t = std::fmod(std::atan2(y, x) + TWO_PI, TWO_PI);
  if (t < 0.0) t += TWO_PI;
  return t + 0.0;
}

double lpt_theta_signed(double x, double y) { return std::atan2(y, x) + 0.0; }

// len must be positive. For s = -2.5, lo = 0, len = 1 the quotient 2.5 rounds up to 3; two periods
// reach just -0.5, so 3 stands.
double lpt_periods_below(double s, double lo, double len) {
  // Written as a negation so that a NaN also returns 0.
  if (!(s < lo)) return 0.0;
  double k = std::ceil((lo - s) / len);
  if (k < 1.0) k = 1.0;
  // The quotient may round across a whole number: settle on the first k that reaches lo, as
  // the shifting would.
  if (k > 1.0 && s + (k - 1.0) * len >= lo)
    k -= 1.0;
  else if (s + k * len < lo)
    k += 1.0;
  return k;
}

void lpt_periodic_bc_wrap_translational_cpu(double* x, double* y, double* z, int32_t n,
                                            bool has_translational, int32_t n_dirs,
                                            const lpt_translational_slots_t& slots) {
  if (!has_translational) return;
  for (int32_t i = 0; i < n; ++i) {
    double p[3] = {x[i], y[i], z[i]};
    // An infinite coordinate would give an infinite count and turn the position into NaN.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
    for (int32_t s = 0; s < n_dirs; ++s) {
      const auto& dir = slots.dir[s];
      const auto& shift = slots.shift[s];
      const double len = slots.s_len[s];
      double sp = dir[0] * p[0] + dir[1] * p[1] + dir[2] * p[2];
      const double up = lpt_periods_below(sp, slots.s_min[s] - TOL, len);
      if (up > 0.0) {
        for (int c = 0; c < 3; ++c) p[c] = p[c] + up * shift[c];
        // Adding a shift raises the projection by exactly its length, as dir is the unit vector
        // along it.
        sp = sp + up * len;
      }
      // -sp < -(s_max + TOL) is the same test as sp > s_max + TOL, so one counter serves both
      // bounds.
      const double down = lpt_periods_below(-sp, -(slots.s_max[s] + TOL), len);
      if (down > 0.0)
        for (int c = 0; c < 3; ++c) p[c] = p[c] - down * shift[c];
    }
    x[i] = p[0];
    y[i] = p[1];
    z[i] = p[2];
  }
}

void lpt_periodic_bc_get_translational_slot(int32_t slot, const lpt_translational_slots_t& slots,
                                            std::array<double, 3>& dir, double& s_min,
                                            double& s_max, std::array<double, 3>& shift,
                                            double& s_len) {
  if (slot < 0 || slot > 2) {
    dir = shift = {0.0, 0.0, 0.0};
    s_min = s_max = s_len = 0.0;
    return;
  }
  dir = slots.dir[slot];
  s_min = slots.s_min[slot];
  s_max = slots.s_max[slot];
  shift = slots.shift[slot];
  s_len = slots.s_len[slot];
}

void lpt_rotate_xy(double& a, double& b, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  // Both inputs are copied because the second result needs the a that the first one overwrites.
  const double a0 = a, b0 = b;
  a = c * a0 - s * b0;
  b = s * a0 + c * b0;
}

void lpt_periodic_bc_wrap_rotational_cpu(double* x, double* y, int32_t n, double theta_min,
                                         double theta_max, double theta_len, bool signed_angles,
                                         const lpt_rotated_pairs_t& pairs) {
  struct pair_ref {
    double* a;
    double* b;
  };
  const pair_ref turned[] = {{pairs.u, pairs.v},
                             {pairs.dx_lag1, pairs.dy_lag1},
                             {pairs.dx_lag2, pairs.dy_lag2},
                             {pairs.ax_lag1, pairs.ay_lag1},
                             {pairs.ax_lag2, pairs.ay_lag2}};
  for (int32_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
    const double r = std::sqrt(x[i] * x[i] + y[i] * y[i]);
    const double theta0 = signed_angles ? lpt_theta_signed(x[i], y[i]) : lpt_theta(x[i], y[i]);
    double theta = theta0;
    const double up = lpt_periods_below(theta, theta_min - TOL, theta_len);
    if (up > 0.0) theta = theta + up * theta_len;
    const double down = lpt_periods_below(-theta, -(theta_max + TOL), theta_len);
    if (down > 0.0) theta = theta - down * theta_len;
    // The net turn: in a sector from 0 to pi/2, an angle of 2.0 comes back to 0.429 and delta is
    // -pi/2.
    const double delta = theta - theta0;
    x[i] = r * std::cos(theta);
    y[i] = r * std::sin(theta);
    if (std::fabs(delta) > TOL)
      for (const pair_ref& p : turned)
        if (p.a != nullptr && p.b != nullptr) lpt_rotate_xy(p.a[i], p.b[i], delta);
  }
}

}  // namespace vork
