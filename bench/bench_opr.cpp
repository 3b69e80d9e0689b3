// Throughput of the per-order operator kernels cdtp, conv1 and dudxyz, single rank, run by
// hand (Release): element-local points per second at lx 5, 7, 8, 10 and 11 on about 2 million
// points, the fixed-order member (through the dispatcher) against the generic member called
// directly at the same lx. Each pair's results are compared before they are timed; the
// figures to read are the ratio fixed / generic and the fixed member's streamed bytes (the
// arrays it reads and writes per point) as a fraction of this core's triad bandwidth, both
// measured in the same run. A second table times the vector-machine members (math/bcknd/sx:
// whole-field sweeps, element index innermost) against their CPU twins at lx 6 and 8; the
// figure to read is the speed ratio SX / CPU.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "common/aligned.hpp"
#include "math/bcknd/cpu/cpu_cdtp.hpp"
#include "math/bcknd/cpu/cpu_conv1.hpp"
#include "math/bcknd/cpu/cpu_dudxyz.hpp"
#include "math/bcknd/sx/opr_sx.hpp"
#include "timing.hpp"

namespace {

using namespace vork;

using vork::bench::seconds_per_call;

// Random per-point arrays and matrices of one order.
struct operands {
  int32_t lx, nelv;
  int64_t n3, np;
  std::vector<aligned_array> arrays;
  std::vector<double> dx, dy, dz, dxt, dyt, dzt, w3;

  operands(int32_t lx_, int64_t points) : lx(lx_), n3(int64_t(lx_) * lx_ * lx_) {
    nelv = int32_t(std::max<int64_t>(1, points / n3));
    np = n3 * nelv;
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> d(-1.0, 1.0), pos(0.5, 1.5);
    // 0 result, 1 u, 2..4 velocity, 5..13 metrics (grouped by direction), 14 jacinv.
    for (int a = 0; a < 15; ++a) {
      arrays.push_back(make_aligned_array(size_t(np)));
      for (int64_t p = 0; p < np; ++p) arrays.back()[p] = a == 14 ? pos(gen) : d(gen);
    }
    for (auto* m : {&dx, &dy, &dz}) {
      m->resize(size_t(lx) * lx);
      for (auto& x : *m) x = d(gen);
    }
    auto transpose = [&](const std::vector<double>& a) {
      std::vector<double> t(a.size());
      for (int32_t i = 0; i < lx; ++i)
        for (int32_t j = 0; j < lx; ++j) t[j + lx * i] = a[i + lx * j];
      return t;
    };
    dxt = transpose(dx);
    dyt = transpose(dy);
    dzt = transpose(dz);
    w3.resize(size_t(n3));
    for (auto& x : w3) x = pos(gen);
  }
  double* at(int a) { return arrays[size_t(a)].get(); }
  conv1_metrics_t metrics() {
    return {at(5), at(6), at(7), at(8), at(9), at(10), at(11), at(12), at(13)};
  }
};

// The largest relative difference between two results.
double rel_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0, s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    m = std::max(m, std::abs(a[i] - b[i]));
    s = std::max(s, std::abs(b[i]));
  }
  return s > 0.0 ? m / s : m;
}

// The vector-machine members against their CPU twins on the same operands; cdtp's mass
// matrix is w3 times a random Jacobian, so the two forms agree to rounding.
bool sx_against_cpu(int64_t points) {
  std::printf("\n%-7s %3s %9s %14s %14s %7s\n", "kernel", "lx", "points", "SX pts/s", "CPU pts/s",
              "SX/CPU");
  bool ok = true;
  for (int32_t lx : {6, 8}) {
    operands o(lx, points);
    aligned_array jac = make_aligned_array(size_t(o.np)), mass = make_aligned_array(size_t(o.np));
    for (int64_t p = 0; p < o.np; ++p) {
      jac[p] = 1.0 / o.at(14)[p];
      mass[p] = o.w3[size_t(p % o.n3)] * jac[p];
    }
    const int32_t n = int32_t(o.np);
    std::vector<double> a(size_t(o.np)), b(size_t(o.np));
    struct kernel {
      const char* name;
      std::function<void(double*)> sx, cpu;
    };
    const kernel kernels[] = {
        {"cdtp",
         [&](double* r) {
           sx_cdtp_kernel(r, o.at(1), o.at(5), o.at(6), o.at(7), o.dxt.data(), o.dyt.data(),
                          o.dzt.data(), mass.get(), jac.get(), o.nelv, n, lx);
         },
         [&](double* r) {
           cpu_cdtp_kernel(r, o.at(1), o.at(5), o.at(6), o.at(7), o.dxt.data(), o.dyt.data(),
                           o.dzt.data(), o.w3.data(), o.nelv, lx);
         }},
        {"conv1",
         [&](double* r) {
           sx_conv1_kernel(r, o.at(1), o.at(2), o.at(3), o.at(4), o.dx.data(), o.dy.data(),
                           o.dz.data(), o.metrics(), o.at(14), o.nelv, lx);
         },
         [&](double* r) {
           cpu_conv1_kernel(r, o.at(1), o.at(2), o.at(3), o.at(4), o.dx.data(), o.dy.data(),
                            o.dz.data(), o.metrics(), o.at(14), o.nelv, lx);
         }},
        {"dudxyz",
         [&](double* r) {
           sx_dudxyz_kernel(r, o.at(1), o.at(5), o.at(6), o.at(7), o.dx.data(), o.dy.data(),
                            o.dz.data(), o.at(14), o.nelv, n, lx);
         },
         [&](double* r) {
           cpu_dudxyz_kernel(r, o.at(1), o.at(5), o.at(6), o.at(7), o.dx.data(), o.dy.data(),
                             o.dz.data(), o.at(14), o.nelv, lx);
         }},
    };
    for (const kernel& k : kernels) {
      k.sx(a.data());
      k.cpu(b.data());
      const double d = rel_diff(a, b);
      if (!(d < 1e-12)) {
        std::printf("%-7s %3d results differ: %g\n", k.name, lx, d);
        ok = false;
        continue;
      }
      const double ts = seconds_per_call([&] { k.sx(a.data()); });
      const double tc = seconds_per_call([&] { k.cpu(b.data()); });
      std::printf("%-7s %3d %9lld %14.4g %14.4g %7.2f\n", k.name, lx,
                  static_cast<long long>(o.np), double(o.np) / ts, double(o.np) / tc, tc / ts);
    }
  }
  return ok;
}

}  // namespace

int main() {
  const int64_t points = int64_t(2) << 20;
  const double triad = vork::bench::triad_bandwidth();
  std::printf("triad: %.3g B/s\n", triad);
  std::printf("%-7s %3s %9s %14s %14s %7s %7s\n", "kernel", "lx", "points", "fixed pts/s",
              "generic pts/s", "ratio", "triad");
  bool ok = true;
  for (int32_t lx : {5, 7, 8, 10, 11}) {
    operands o(lx, points);
    double* out = o.at(0);
    struct kernel {
      const char* name;
      int arrays;  // per-point arrays read or written
      std::function<void(bool generic)> run;
    };
    const kernel kernels[] = {
        {"cdtp", 5,
         [&](bool g) {
           if (g)
             cpu_cdtp_lx(out, o.at(1), o.at(5), o.at(6), o.at(7), o.dxt.data(), o.dyt.data(),
                         o.dzt.data(), o.w3.data(), o.nelv, lx);
           else
             cpu_cdtp_kernel(out, o.at(1), o.at(5), o.at(6), o.at(7), o.dxt.data(), o.dyt.data(),
                             o.dzt.data(), o.w3.data(), o.nelv, lx);
         }},
        {"conv1", 15,
         [&](bool g) {
           const conv1_metrics_t m = o.metrics();
           if (g)
             cpu_conv1_lx(out, o.at(1), o.at(2), o.at(3), o.at(4), o.dx.data(), o.dy.data(),
                          o.dz.data(), m, o.at(14), o.nelv, lx);
           else
             cpu_conv1_kernel(out, o.at(1), o.at(2), o.at(3), o.at(4), o.dx.data(), o.dy.data(),
                              o.dz.data(), m, o.at(14), o.nelv, lx);
         }},
        {"dudxyz", 6,
         [&](bool g) {
           if (g)
             cpu_dudxyz_lx(out, o.at(1), o.at(5), o.at(6), o.at(7), o.dx.data(), o.dy.data(),
                           o.dz.data(), o.at(14), o.nelv, lx);
           else
             cpu_dudxyz_kernel(out, o.at(1), o.at(5), o.at(6), o.at(7), o.dx.data(), o.dy.data(),
                               o.dz.data(), o.at(14), o.nelv, lx);
         }},
    };
    for (const kernel& k : kernels) {
      // Check before timing: the two members agree to rounding.
      k.run(false);
      const std::vector<double> f(out, out + o.np);
      k.run(true);
      const std::vector<double> g(out, out + o.np);
      const double d = rel_diff(f, g);
      if (!(d < 1e-12)) {
        std::printf("%-7s %3d results differ: %g\n", k.name, lx, d);
        ok = false;
        continue;
      }
      const double tf = seconds_per_call([&] { k.run(false); });
      const double tg = seconds_per_call([&] { k.run(true); });
      std::printf("%-7s %3d %9lld %14.4g %14.4g %7.2f %7.2f\n", k.name, lx,
                  static_cast<long long>(o.np), double(o.np) / tf, double(o.np) / tg, tg / tf,
                  8.0 * k.arrays * double(o.np) / tf / triad);
    }
  }
  ok = sx_against_cpu(points) && ok;
  return ok ? 0 : 1;
}
