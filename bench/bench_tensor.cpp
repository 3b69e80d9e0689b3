// Elements (or points) per second of the tensor-product kernels: the fixed square kernels
// against the generic one called directly, element loops from nu to nv points, and
// point evaluation at 8 points per direction (fixed against generic); the vector-machine
// element loops (math/bcknd/sx: each contraction over all elements at once) on the same
// sizes, named tnsr3d_sx/grow, and the in-place 4 -> 2 loop of both backends.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "math/bcknd/cpu/tensor_cpu.hpp"
#include "math/bcknd/sx/tensor_sx.hpp"
#include "math/tensor.hpp"

namespace {

std::vector<double> values(size_t n, double scale) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = scale * (1.0 + static_cast<double>(i % 17)) / 17.0 - 0.5;
  return v;
}

template <bool Generic>
void bm_tnsr3d_el(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto u = values(static_cast<size_t>(n) * n * n, 1.0);
  const auto A = values(static_cast<size_t>(n) * n, 0.3);
  std::vector<double> v(u.size());
  for (auto _ : state) {
    if constexpr (Generic)
      vork::tnsr3d_el_n_cpu(v.data(), u.data(), A.data(), A.data(), A.data(), n);
    else
      vork::tnsr3d_el(v.data(), n, u.data(), n, A.data(), A.data(), A.data());
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.counters["elements"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Element loop from nu to nv points per direction (nu = 4: the special loop; otherwise the
// generic one, with fixed sizes for the pairs of the dealiasing grid), about 2 million output
// points.
template <bool Sx>
void bm_tnsr3d_grow(benchmark::State& state) {
  const int nu = static_cast<int>(state.range(0)), nv = static_cast<int>(state.range(1));
  const int ne = std::max(1, (2 << 20) / (nv * nv * nv));
  const auto u = values(static_cast<size_t>(ne) * nu * nu * nu, 1.0);
  const auto A = values(static_cast<size_t>(nv) * nu, 0.3);
  std::vector<double> v(static_cast<size_t>(ne) * nv * nv * nv);
  for (auto _ : state) {
    (Sx ? vork::tnsr3d_sx : vork::tnsr3d)(v.data(), nv, u.data(), nu, A.data(), A.data(), A.data(),
                                          ne);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.counters["elements"] = benchmark::Counter(static_cast<double>(state.iterations()) * ne,
                                                  benchmark::Counter::kIsRate);
}

// In place from 4 to 2 points per direction over about 2 million input points.
template <bool Sx>
void bm_tnsr1_3d_shrink(benchmark::State& state) {
  const int ne = (2 << 20) / 64;
  const auto u = values(static_cast<size_t>(ne) * 64, 1.0);
  const auto A = values(8, 0.3);
  std::vector<double> v(u.size());
  for (auto _ : state) {
    std::copy(u.begin(), u.end(), v.begin());
    (Sx ? vork::tnsr1_3d_sx : vork::tnsr1_3d_cpu)(v.data(), 2, 4, A.data(), A.data(), A.data(), ne);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.counters["elements"] = benchmark::Counter(static_cast<double>(state.iterations()) * ne,
                                                  benchmark::Counter::kIsRate);
}

template <bool Generic>
void bm_point_eval(benchmark::State& state) {
  const int nu = 8;
  const auto u = values(nu * nu * nu, 1.0);
  const auto h = values(nu, 0.3);
  double value = 0.0;
  for (auto _ : state) {
    if constexpr (Generic)
      vork::tnsr3d_el_1_nu_cpu(&value, u.data(), nu, h.data(), h.data(), h.data());
    else
      vork::triple_tensor_product_scalar(value, u.data(), nu, h.data(), h.data(), h.data());
    benchmark::DoNotOptimize(value);
    benchmark::ClobberMemory();
  }
  state.counters["points"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(bm_tnsr3d_el<false>)->Name("tnsr3d_el/fixed")->Arg(5)->Arg(8)->Arg(10);
BENCHMARK(bm_tnsr3d_el<true>)->Name("tnsr3d_el/generic")->Arg(5)->Arg(8)->Arg(10);
BENCHMARK(bm_tnsr3d_grow<false>)
    ->Name("tnsr3d/grow")
    ->Args({2, 4})
    ->Args({4, 2})
    ->Args({4, 6})
    ->Args({6, 9})
    ->Args({9, 6})
    ->Args({8, 12})
    ->Args({12, 8})
    ->Args({7, 11});
BENCHMARK(bm_tnsr3d_grow<true>)
    ->Name("tnsr3d_sx/grow")
    ->Args({2, 4})
    ->Args({4, 6})
    ->Args({4, 2})
    ->Args({6, 9})
    ->Args({8, 12});
BENCHMARK(bm_tnsr1_3d_shrink<false>)->Name("tnsr1_3d/4to2");
BENCHMARK(bm_tnsr1_3d_shrink<true>)->Name("tnsr1_3d_sx/4to2");
BENCHMARK(bm_point_eval<false>)->Name("point_eval/fixed/nu8");
BENCHMARK(bm_point_eval<true>)->Name("point_eval/generic/nu8");

BENCHMARK_MAIN();
