#include "krylov/precon.hpp"

namespace vork {

void ident_t::solve(double* z, const double* r, int32_t n) {
  for (int32_t i = 0; i < n; ++i) z[i] = r[i];
}

}  // namespace vork
