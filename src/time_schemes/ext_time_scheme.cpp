/*
 * Computes variable-step extrapolation weights from the step history, where dt[0] is the newest
 * step. Both functions zero four entries first, so coeffs needs room for four even at order 1.
 */
#include "time_schemes/ext_time_scheme.hpp"

#include "common/utils_error.hpp"

namespace vork {

void ext_time_scheme_compute_coeffs(double* coeffs, const double* dt, int32_t order) {
  for (int i = 0; i < 4; ++i) coeffs[i] = 0.0;
  const double d1 = dt[0];
  switch (order) {
    case 1:
      coeffs[0] = 1.0;
      break;
    case 2: {
      const double d2 = dt[1];
      // Steps of 0.1 after 0.2 give -0.5 here and 1.5 for the newest level.
      coeffs[1] = -(d1 / d2);
      coeffs[0] = 1.0 - coeffs[1];
      break;
    }
    case 3: {
      const double d2 = dt[1], d3 = dt[2];
      // Equal steps give 1, then -3 and 3 below.
      coeffs[2] = ((d1 / (d2 + d3)) * (d1 + d2)) / d3;
      coeffs[1] = -((d1 / d3 + (d2 / d3 + 1.0)) * (d1 / d2));
      coeffs[0] = 1.0 - coeffs[1] - coeffs[2];
      break;
    }
    default:
      vork_error("The order of the EXT time scheme must be 1 to 3.");
  }
}

void ext_time_scheme_compute_modified_coeffs(double* coeffs, const double* dt) {
  for (int i = 0; i < 4; ++i) coeffs[i] = 0.0;
  const double d1 = dt[0], d2 = dt[1], d3 = dt[2];
  const double s = d2 + d3;
  const double a = d1 / d2;
  const double r = d1 / d3;
  const double q = s / d2;
  const double e = d1 / s;
  const double two_thirds = 0.6666666666666666;
  coeffs[2] = (1.0 / q + e) * (r * two_thirds);
  // Chosen so that data linear in time are extrapolated exactly, whatever coeffs[2] is.
  coeffs[1] = -a - coeffs[2] * q;
  coeffs[0] = 1.0 - coeffs[1] - coeffs[2];
}

}  // namespace vork
