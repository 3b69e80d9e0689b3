#pragma once
// Plain references of the two summation orders of the per-order kernels: fixed-order members
// start a sum with its first product and add further products one by one onto a result;
// generic members start every sum from 0.0 and add a finished sum once.
#include <cstdint>

namespace vork::test {

/// Sum over l = 0..n-1 of f(l): from the first product (fixed) or from 0.0 (generic).
template <class F>
double ref_sum(bool fixed, int32_t n, F f) {
  double s = fixed ? f(0) : 0.0;
  for (int32_t l = fixed ? 1 : 0; l < n; ++l) s = s + f(l);
  return s;
}

/// r plus the sum over l: term by term (fixed) or the finished sum once (generic).
template <class F>
double ref_add(bool fixed, double r, int32_t n, F f) {
  if (!fixed) return r + ref_sum(false, n, f);
  for (int32_t l = 0; l < n; ++l) r = r + f(l);
  return r;
}

}  // namespace vork::test
