#pragma once
// Small helpers of the small-matrix backend tests: random operands, bit-for-bit and
// relative comparisons of value arrays. Including it keeps BLAS on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "support/mxm_single_thread.hpp"

namespace vork::test {

inline const bool xsmm_blas_single_thread = blas_single_thread();

/// n values uniform in [-1, 1) from seed.
inline std::vector<double> xsmm_random(int64_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> v(static_cast<size_t>(n));
  for (auto& x : v) x = d(gen);
  return v;
}

/// The first n values of a and b have the same bits.
inline bool xsmm_same(const double* a, const double* b, int64_t n) {
  return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(double)) == 0;
}
inline bool xsmm_same(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && xsmm_same(a.data(), b.data(), int64_t(a.size()));
}

/// |a - b| <= tol * max |b| at every position (b not all zero).
inline void xsmm_expect_close(const std::vector<double>& a, const std::vector<double>& b,
                              double tol) {
  ASSERT_EQ(a.size(), b.size());
  double scale = 0.0;
  for (double x : b) scale = std::max(scale, std::abs(x));
  ASSERT_GT(scale, 0.0);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_LE(std::abs(a[i] - b[i]), tol * scale) << i;
}

}  // namespace vork::test
