#include "math/math.hpp"

#include <cmath>

namespace vork {

void rzero(double* a, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = 0.0;
}

bool dabscmp(double a, double b, double tol) { return std::fabs(a - b) < tol; }

}  // namespace vork
