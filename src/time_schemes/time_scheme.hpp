#pragma once
// Coefficient generators of the multistep time integration. Each fills a set of four
// coefficients (entries beyond the order are 0) from the recent step sizes: dt[0] is the step
// being taken (level n to n+1), dt[1] the one before, dt[2] the one before that.
//
// The generators keep no state: the free functions of each scheme can be called without an
// object; the types exist so that a caller may hold a scheme behind the common interface.
#include <cstdint>

namespace vork {

class time_scheme_t {
 public:
  virtual ~time_scheme_t() = default;
  /// Writes the four coefficients of `order` into coeffs from the step sizes dt.
  virtual void compute_coeffs(double* coeffs, const double* dt, int32_t order) const = 0;
};

}  // namespace vork
