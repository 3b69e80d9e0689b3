// Memory bandwidth of three hot kernels on 10^7 doubles, next to a plain triad on the same host.
// Each figure counts three streams of 8 bytes per element (two reads and a write, or three
// reads), write-allocate traffic not included; the best of the repetitions is printed.
// Run by hand: ./kernels [repetitions]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "comm/comm.hpp"
#include "math/math.hpp"

namespace {

constexpr int32_t n = 10000000;

double best_seconds(int reps, const std::function<void()>& f) {
  f();  // warm up: pages touched, caches in their steady state
  double best = 1e300;
  for (int r = 0; r < reps; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    if (s < best) best = s;
  }
  return best;
}

// The reference: a[i] = b[i] + s*c[i], written out here so it shares no code with the kernels.
void triad(double* a, const double* b, const double* c, double s, int32_t m) {
  for (int32_t i = 0; i < m; ++i) a[i] = b[i] + s * c[i];
}

}  // namespace

int main(int argc, char** argv) {
  vork::comm_init();
  const int reps = argc > 1 ? std::atoi(argv[1]) : 20;
  std::vector<double> a(n, 1.0), b(n, 0.5), c(n, 2.0);
  volatile double sink = 0.0;
  const double bytes = 3.0 * 8.0 * n;

  struct Row {
    const char* name;
    std::function<void()> run;
  };
  const Row rows[] = {
      {"triad", [&] { triad(a.data(), b.data(), c.data(), 1e-9, n); }},
      {"add2s2", [&] { vork::add2s2(a.data(), b.data(), 1e-9, n); }},
      {"col3", [&] { vork::col3(a.data(), b.data(), c.data(), n); }},
      {"glsc3", [&] { sink = sink + vork::glsc3(a.data(), b.data(), c.data(), n); }},
  };
  if (vork::pe_rank == 0)
    std::printf("%-8s %12s %10s   (n = %d doubles, best of %d, %d rank(s))\n", "kernel",
                "time [ms]", "GB/s", n, reps, vork::pe_size);
  for (const auto& row : rows) {
    const double s = best_seconds(reps, row.run);
    if (vork::pe_rank == 0) std::printf("%-8s %12.3f %10.2f\n", row.name, s * 1e3, bytes / s * 1e-9);
  }
  vork::comm_free();
  return 0;
}
