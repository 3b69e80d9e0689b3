// Elements (or points) per second of the tensor-product kernels: the fixed square kernels
// against the generic one called directly, element loops from nu to nv points, and
// point evaluation at 8 points per direction (fixed against generic); the vector-machine
// element loops (math/bcknd/sx: each contraction over all elements at once) on the same
// sizes, named tnsr3d_sx/grow, and the in-place 4 -> 2 loop of both backends; and the
// small-matrix backend's kernels (every product through mxm) against the CPU ones over 10^4
// elements. BLAS runs on one thread (OPENBLAS_NUM_THREADS=1 is also honoured when set by the
// caller).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "math/bcknd/cpu/tensor_cpu.hpp"
#include "math/bcknd/sx/tensor_sx.hpp"
#include "math/bcknd/xsmm/tensor_xsmm.hpp"
#include "math/tensor.hpp"

extern "C" void openblas_set_num_threads(int) __attribute__((weak));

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

enum class backend { cpu, xsmm };

// Element loop (out of place, or in place when InPlace) of one backend, nu -> nv points per
// direction over 10^4 elements. The result is checked against the other backend first.
template <backend Which, bool InPlace>
void bm_backend(benchmark::State& state) {
  const int nu = static_cast<int>(state.range(0)), nv = static_cast<int>(state.range(1));
  const int ne = 10000;
  const size_t bu = static_cast<size_t>(nu) * nu * nu, bv = static_cast<size_t>(nv) * nv * nv;
  const auto u = values(ne * bu, 1.0);
  const auto A = values(static_cast<size_t>(nv) * nu, 0.3);
  const auto Bt = values(static_cast<size_t>(nv) * nu, 0.2);
  const auto Ct = values(static_cast<size_t>(nv) * nu, 0.4);
  std::vector<double> v(ne * std::max(bu, bv));
  const auto run = [&](backend b) {
    if (InPlace) {
      std::copy(u.begin(), u.end(), v.begin());
      if (b == backend::cpu)
        vork::tnsr1_3d_cpu(v.data(), nv, nu, A.data(), Bt.data(), Ct.data(), ne);
      else
        vork::tnsr1_3d_xsmm(v.data(), nv, nu, A.data(), Bt.data(), Ct.data(), ne);
    } else if (b == backend::cpu) {
      vork::tnsr3d_cpu(v.data(), nv, u.data(), nu, A.data(), Bt.data(), Ct.data(), ne);
    } else {
      vork::tnsr3d_xsmm(v.data(), nv, u.data(), nu, A.data(), Bt.data(), Ct.data(), ne);
    }
  };
  run(Which == backend::cpu ? backend::xsmm : backend::cpu);
  const std::vector<double> other(v.begin(), v.begin() + static_cast<long>(ne * bv));
  run(Which);
  for (size_t i = 0; i < other.size(); ++i)
    if (std::abs(v[i] - other[i]) > 1e-12 * (1.0 + std::abs(other[i]))) {
      state.SkipWithError("backends disagree");
      return;
    }
  for (auto _ : state) {
    run(Which);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.counters["elements"] = benchmark::Counter(static_cast<double>(state.iterations()) * ne,
                                                  benchmark::Counter::kIsRate);
}

void backend_sizes(benchmark::internal::Benchmark* b) { b->Args({6, 6})->Args({8, 8})->Args({4, 6}); }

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

BENCHMARK(bm_backend<backend::cpu, false>)->Name("tnsr3d/cpu")->Apply(backend_sizes);
BENCHMARK(bm_backend<backend::xsmm, false>)->Name("tnsr3d/xsmm")->Apply(backend_sizes);
BENCHMARK(bm_backend<backend::cpu, true>)->Name("tnsr1_3d/cpu")->Apply(backend_sizes);
BENCHMARK(bm_backend<backend::xsmm, true>)->Name("tnsr1_3d/xsmm")->Apply(backend_sizes);

int main(int argc, char** argv) {
  setenv("OPENBLAS_NUM_THREADS", "1", 0);
  if (openblas_set_num_threads != nullptr) openblas_set_num_threads(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
