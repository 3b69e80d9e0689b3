#include "time_schemes/bdf_time_scheme.hpp"

#include "common/utils_error.hpp"

namespace vork {

// Products and quotients are grouped as in the defining formulas: the last bits of the
// coefficients are part of what the solvers reproduce.
void bdf_time_scheme_compute_coeffs(double* coeffs, const double* dt, int32_t order) {
  for (int i = 0; i < 4; ++i) coeffs[i] = 0.0;
  const double d1 = dt[0];
  switch (order) {
    case 1:
      coeffs[0] = 1.0;
      coeffs[1] = 1.0;
      break;
    case 2: {
      const double d2 = dt[1];
      coeffs[0] = 1.0 + d1 / (d1 + d2);
      coeffs[2] = -((d1 * d1) / d2 / (d1 + d2));
      coeffs[1] = coeffs[0] - coeffs[2];
      break;
    }
    case 3: {
      const double d2 = dt[1], d3 = dt[2];
      coeffs[1] = ((d1 + d2 + d3) * (d1 + d2)) / (d1 * d2 * (d2 + d3));
      coeffs[2] = -((d1 * (d1 + d2 + d3)) / (d2 * d3 * (d1 + d2)));
      coeffs[3] = (d1 * (d1 + d2)) / (d3 * (d2 + d3) * (d1 + d2 + d3));
      coeffs[0] = coeffs[1] + coeffs[2] + coeffs[3];
      for (int i = 0; i < 4; ++i) coeffs[i] = coeffs[i] * d1;
      break;
    }
    default:
      vork_error("The order of the BDF time scheme must be 1 to 3.");
  }
}

}  // namespace vork
