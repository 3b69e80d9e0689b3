#include "time_schemes/iextm_time_scheme.hpp"

#include "common/utils_error.hpp"

namespace vork {

void iextm_time_scheme_compute_coeffs(double* coeffs, const double* dt, int32_t order) {
  for (int i = 0; i < 4; ++i) coeffs[i] = 0.0;
  if (order <= 0 || order > 3) vork_error("The order of the IEXTm time scheme must be 1 to 3.");
  // Level times relative to level n: tau[0] the target level n+1, tau[k] level n+1-k.
  double tau[4];
  tau[0] = dt[0];
  for (int k = 1; k <= order; ++k) tau[k] = tau[k - 1] - dt[k - 1];
  for (int i = 1; i <= order; ++i) {
    double l = 1.0;
    for (int j = 1; j <= order; ++j) {
      if (j != i) l = ((tau[0] - tau[j]) * l) / (tau[i] - tau[j]);
    }
    coeffs[i - 1] = l;
  }
}

}  // namespace vork
