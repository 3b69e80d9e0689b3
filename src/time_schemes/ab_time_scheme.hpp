#pragma once
// Adams-Bashforth coefficients of order 1 to 3 on variable steps; coeffs[k], k = 0..2,
// weights the level n-k, and the weights sum to 1.
#include "time_schemes/time_scheme.hpp"

namespace vork {

/// Stops with "The order of the AB time scheme must be 1 to 3." for any other order.
void ab_time_scheme_compute_coeffs(double* coeffs, const double* dt, int32_t order);

class ab_time_scheme_t : public time_scheme_t {
 public:
  void compute_coeffs(double* coeffs, const double* dt, int32_t order) const override {
    ab_time_scheme_compute_coeffs(coeffs, dt, order);
  }
};

}  // namespace vork
