// GFLOP/s of mxm for the operator shapes: an lx x lx 1-D matrix times lx x lx^2 element data.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "math/mxm.hpp"

namespace {

// Times one small matrix product per iteration for lx from 2 to 14, with operands filled once
// beforehand, and reports the rate from a computed operation count.
void bm_mxm(benchmark::State& state) {
  const int lx = static_cast<int>(state.range(0));
  const int r = lx * lx;
  std::vector<double> a(lx * lx), b(lx * r), c(lx * r);
  for (size_t i = 0; i < a.size(); ++i) a[i] = 1.0 / (1.0 + static_cast<double>(i));
  for (size_t i = 0; i < b.size(); ++i) b[i] = 0.5 - 1e-3 * static_cast<double>(i);
  for (auto _ : state) {
    vork::mxm(a.data(), lx, b.data(), lx, c.data(), r);
    benchmark::DoNotOptimize(c.data());
    benchmark::ClobberMemory();
  }
  // Each of the lx * r results counts lx multiplies and lx adds: lx 8 gives 2 * 8 * 8 * 64 = 8192
  // per call.
  const double flops = 2.0 * lx * lx * r;
  state.counters["GFLOP"] =
      benchmark::Counter(flops * 1e-9 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(bm_mxm)->DenseRange(2, 14);

int main(int argc, char** argv) {
  // The final 0 keeps a value already set in the environment.
  setenv("OPENBLAS_NUM_THREADS", "1", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
