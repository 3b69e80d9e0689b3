#pragma once
// Extrapolation coefficients of order 1 to 3 for the explicit terms on variable steps, and
// the modified three-level set that goes with second-order backward differences.
// coeffs[k], k = 0..2, weights the level n-k (coeffs[0] the newest known level n); the
// weights sum to 1.
#include "time_schemes/time_scheme.hpp"

namespace vork {

/// Stops with "The order of the EXT time scheme must be 1 to 3." for any other order.
void ext_time_scheme_compute_coeffs(double* coeffs, const double* dt, int32_t order);
/// The modified extrapolation, always three levels (8/3, -7/3, 2/3 on constant steps).
void ext_time_scheme_compute_modified_coeffs(double* coeffs, const double* dt);

class ext_time_scheme_t : public time_scheme_t {
 public:
  void compute_coeffs(double* coeffs, const double* dt, int32_t order) const override {
    ext_time_scheme_compute_coeffs(coeffs, dt, order);
  }
  virtual void compute_modified_coeffs(double* coeffs, const double* dt) const {
    ext_time_scheme_compute_modified_coeffs(coeffs, dt);
  }
};

}  // namespace vork
