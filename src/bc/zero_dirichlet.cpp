#include "bc/zero_dirichlet.hpp"

namespace vork {

void zero_dirichlet_t::apply_scalar(double* x, int32_t) {
  for (int32_t m = 1; m <= msk[0]; ++m) x[msk[m]] = 0.0;
}

}  // namespace vork
