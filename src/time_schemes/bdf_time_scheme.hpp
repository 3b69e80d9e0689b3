#pragma once
// Backward-differentiation coefficients of order 1 to 3 for the time derivative on variable
// steps. coeffs[0] belongs to the new level n+1 and is positive; coeffs[k], k = 1..order,
// belongs to level n+1-k. The derivative is
//   (coeffs[0] u(n+1) - sum_k coeffs[k] u(n+1-k)) / dt[0],
// so coeffs[0] equals the sum of the others.
#include "time_schemes/time_scheme.hpp"

namespace vork {

/// Stops with "The order of the BDF time scheme must be 1 to 3." for any other order (after
/// zeroing the four entries).
void bdf_time_scheme_compute_coeffs(double* coeffs, const double* dt, int32_t order);

class bdf_time_scheme_t : public time_scheme_t {
 public:
  void compute_coeffs(double* coeffs, const double* dt, int32_t order) const override {
    bdf_time_scheme_compute_coeffs(coeffs, dt, order);
  }
};

}  // namespace vork
