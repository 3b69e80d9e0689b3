// Rank-local search: Newton points per second of the reference-coordinate finder at lx 4 and
// 8, and init time and memory of the grid element finder at 300 boxes per direction. Run by
// hand: build/bench/bench_local_search
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "global_interpolation/cartesian_el_finder.hpp"
#include "global_interpolation/legendre_rst_finder.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "timing.hpp"

namespace {
// Reads the process's high-water mark of resident memory, in KiB on Linux. It never falls, so the
// difference of two readings shows only growth beyond the earlier peak.
long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}
}  // namespace

int main() {
  vork::comm_init();
  // Line buffering makes each result appear as soon as it is printed, even when the output goes to
  // a file or pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  vork::mesh_t m;
  vork::bench::build_box(m, 8, {.deform = 0.2});
  m.finalize();
  for (int32_t lx : {4, 8}) {
    vork::space_t Xh;
    Xh.init(vork::GLL, lx, lx, lx);
    vork::dofmap_t dm;
    dm.init(m, Xh);
    vork::legendre_rst_finder_t f;
    // The tolerance is 1000 times the double precision epsilon.
    f.init(dm.x.data(), dm.y.data(), dm.z.data(), m.nelv, Xh, 2.220446049250313e-13);
    // Targets: the element's own points, searched in their element; checked first.
    const int32_t n = 20000;
    const int32_t lx3 = lx * lx * lx;
    vork::vector_t x, y, z, rx, ry, rz;
    for (auto* v : {&x, &y, &z, &rx, &ry, &rz}) v->init(n);
    std::vector<int32_t> el(n);
    std::mt19937 gen(1);
    for (int32_t i = 0; i < n; ++i) {
      // Points are numbered element by element, so dividing by lx3 gives the owner: at lx 4, lx3
      // is 64 and point 130 lies in element 2.
      const int32_t p = static_cast<int32_t>(gen() % dm.size());
      el[i] = p / lx3;
      x.x()[i] = dm.x[p];
      y.x()[i] = dm.y[p];
      z.x()[i] = dm.z[p];
    }
    vork::matrix_t rst;
    rst.init(3, n);
    // This untimed call provides the residuals for the check below, so a finder that fails to
    // converge never gets a figure.
    f.find(rst, x, y, z, el.data(), n, rx, ry, rz);
    double worst = 0.0;
    for (int32_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(rx.x()[i]));
    if (worst > 1e-10) {
      std::printf("MISMATCH: residual %.3e at lx %d\n", worst, lx);
      return 1;
    }
    const double t = vork::bench::seconds_per_call(
        [&] { f.find(rst, x, y, z, el.data(), n, rx, ry, rz); });
    std::printf("Newton finder, lx %d: %12.0f points/s\n", lx, n / t);
  }
  {
    vork::space_t Xh;
    Xh.init(vork::GLL, 8, 8, 8);
    vork::dofmap_t dm;
    dm.init(m, Xh);
    // Taken after the space and dofmap exist, so their memory is not charged to the grid finder.
    const long before = peak_rss_kib();
    vork::cartesian_el_finder_t g;
    const auto t0 = std::chrono::steady_clock::now();
    g.init(dm.x.data(), dm.y.data(), dm.z.data(), m.nelv, Xh, 300, 0.01);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Capacity rather than size counts what the lists really hold, including reserved space, at 8
    // bytes per start and 4 per item.
    const double mib = (g.el_map_start.capacity() * 8.0 + g.el_map_items.capacity() * 4.0) /
                       (1024.0 * 1024.0);
    std::printf("grid finder, 300 boxes, %d elements, lx 8: init %.3f s, lists %.1f MiB, "
                "peak RSS grew %.1f MiB\n",
                m.nelv, t, mib, (peak_rss_kib() - before) / 1024.0);
  }
  vork::comm_free();
  return 0;
}
