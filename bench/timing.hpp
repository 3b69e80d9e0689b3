#pragma once
// Timing of the hand-run benchmarks: the best of several batches, so that a busy moment of
// a shared machine counts least.
#include <algorithm>
#include <chrono>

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

}  // namespace vork::bench
