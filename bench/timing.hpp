#pragma once
// Timing of the hand-run benchmarks: the best of several batches, so that a busy moment of
// a shared machine counts least, and the single-core triad that targets are measured against.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace vork::bench {

/// Seconds per call of f: the best of 10 batches, each batch at least ~0.1 s.
template <class F>
double seconds_per_call(F&& f) {
  using clock_type = std::chrono::steady_clock;
  f();
  int calls = 1;
  for (;;) {
    const auto t0 = clock_type::now();
    for (int c = 0; c < calls; ++c) f();
    const double t = std::chrono::duration<double>(clock_type::now() - t0).count();
    if (t > 0.1) break;
    calls *= 2;
  }
  double best = 1e300;
  for (int r = 0; r < 10; ++r) {
    const auto t0 = clock_type::now();
    for (int c = 0; c < calls; ++c) f();
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count() / calls);
  }
  return best;
}

/// Single-core triad a = b + s c on arrays of 2^24 doubles (128 MiB each, far beyond the
/// last-level cache), in bytes per second counting 3 arrays; the best of 10 passes.
inline double triad_bandwidth() {
  using clock_type = std::chrono::steady_clock;
  const size_t n = size_t(1) << 24;
  std::vector<double> a(n, 0.0), b(n, 1.0), c(n, 2.0);
  const double s = 3.0;
  double best = 1e300;
  for (int r = 0; r < 10; ++r) {
    const auto t0 = clock_type::now();
    double* __restrict pa = a.data();
    const double* __restrict pb = b.data();
    const double* __restrict pc = c.data();
    for (size_t i = 0; i < n; ++i) pa[i] = pb[i] + s * pc[i];
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  volatile double sink = a[n / 2];
  (void)sink;
  return 3.0 * 8.0 * static_cast<double>(n) / best;
}

}  // namespace vork::bench
