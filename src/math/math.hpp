#pragma once
// Element-wise array kernels and comparisons of reals (only the members used so far).
#include <cstdint>

namespace vork {

/// a(i) = 0 for i = 0 .. n-1; n < 1 does nothing.
void rzero(double* a, int32_t n);

/// |a - b| < tol; tol defaults to 2^-52.
bool dabscmp(double a, double b, double tol = 2.220446049250313e-16);

}  // namespace vork
