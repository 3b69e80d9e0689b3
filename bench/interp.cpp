// Throughput of interpolation: elements per second of the order interpolator from 8 to 12
// points per direction and back (10^4 elements), and points per second of the element-local
// point interpolator evaluating 10^6 prepared points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sem/interpolation.hpp"
#include "sem/local_interpolation.hpp"
#include "sem/space.hpp"

namespace {

// Two Google Benchmark cases time interpolation on synthetic sine data. Spaces, interpolators and
// arrays are built before the timed loops, so the rates cover only the map or evaluate calls, with
// items counted as iterations times batch size.
constexpr int32_t nel = 10000;

std::vector<double> values(size_t n) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::sin(0.001 * static_cast<double>(i));
  return v;
}

// range(0) = 1: 8 -> 12 points; 0: 12 -> 8 (the transpose).
void bm_interpolator_map(benchmark::State& state) {
  vork::space_t coarse, fine;
  coarse.init(vork::GLL, 8, 8, 8);
  fine.init(vork::GLL, 12, 12, 12);
  vork::interpolator_t ip;
  ip.init(fine, coarse);
  const bool up = state.range(0) == 1;
  // Input and output take their sizes from opposite spaces: going up, each element reads 8^3 = 512
  // values and writes 12^3 = 1728; going down, the reverse.
  const auto y = values(static_cast<size_t>(nel) * (up ? coarse.lxyz : fine.lxyz));
  std::vector<double> x(static_cast<size_t>(nel) * (up ? fine.lxyz : coarse.lxyz));
  const vork::space_t& to = up ? fine : coarse;
  for (auto _ : state) {
    ip.map(x.data(), y.data(), nel, to);
    // The result is never read, so these two calls keep the compiler from dropping the work or its
    // stores.
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(up ? "lx 8 -> 12" : "lx 12 -> 8");
  state.counters["elements"] = benchmark::Counter(static_cast<double>(state.iterations()) * nel,
                                                  benchmark::Counter::kIsRate);
}

void bm_local_evaluate(benchmark::State& state) {
  const int32_t lx = static_cast<int32_t>(state.range(0));
  const int32_t npts = 1000000, nfield = 2000;
  vork::space_t sp;
  sp.init(vork::GLL, lx, lx, lx);
  std::vector<double> r(npts), s(npts), t(npts);
  std::vector<int32_t> el(npts);
  for (int32_t i = 0; i < npts; ++i) {
    // Sine and cosine keep all three coordinates within [-1, 1], the reference element's range.
    r[i] = std::sin(1.0 + i);
    s[i] = std::cos(2.0 * i);
    t[i] = std::sin(0.5 * i + 0.3);
    // The stride 7919 shares no factor with 2000, so points hop between elements (0, 1919, 1838,
    // ...) and visit all 2000 before repeating. The product reaches about 7.9e9, beyond int32_t,
    // hence the 64-bit multiply.
    el[i] = static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % nfield);
  }
  vork::local_interpolator_t li;
  li.init_3arrays(sp, r.data(), s.data(), t.data(), npts);
  const auto field = values(static_cast<size_t>(nfield) * sp.lxyz);
  std::vector<double> v(npts);
  for (auto _ : state) {
    li.evaluate(v.data(), el.data(), field.data(), nfield, true);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.counters["points"] = benchmark::Counter(static_cast<double>(state.iterations()) * npts,
                                                benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(bm_interpolator_map)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_local_evaluate)->Arg(8)->Arg(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
