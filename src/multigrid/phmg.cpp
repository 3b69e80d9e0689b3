#include "multigrid/phmg.hpp"

#include "math/math.hpp"

namespace vork {

void phmg_t::solve(double* z, const double* r, int32_t n) { copy(z, r, n); }

}  // namespace vork
