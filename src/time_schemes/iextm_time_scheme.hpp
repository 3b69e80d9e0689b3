#pragma once
// Lagrange extrapolation weights of order 1 to 3 from the step history: coeffs[k-1] weights
// level n+1-k, k = 1..order. Equal to the extrapolation coefficients in exact arithmetic.
#include "time_schemes/time_scheme.hpp"

namespace vork {

/// Stops with "The order of the IEXTm time scheme must be 1 to 3." for any other order,
/// before anything is computed (the four entries are zeroed first).
void iextm_time_scheme_compute_coeffs(double* coeffs, const double* dt, int32_t order);

class iextm_time_scheme_t : public time_scheme_t {
 public:
  void compute_coeffs(double* coeffs, const double* dt, int32_t order) const override {
    iextm_time_scheme_compute_coeffs(coeffs, dt, order);
  }
};

}  // namespace vork
