// Finalize of a box mesh on one rank: elements per second of finalize (deformed flags,
// connectivity within the rank, zones) and the peak resident memory after it, for 32^3 and
// 64^3 hexahedra. The time should grow linearly with the elements.
// Run by hand: ./mesh_finalize [largest edge, default 64]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "comm/comm.hpp"
#include "mesh/mesh.hpp"
#include "box_mesh.hpp"

namespace {

double peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
  vork::comm_init();
  const int32_t largest = argc > 1 ? std::atoi(argv[1]) : 64;
  std::printf("%8s %12s %12s %14s %12s\n", "n", "elements", "build s", "finalize el/s",
              "peak MiB");
  for (int32_t n = 32; n <= largest; n *= 2) {
    vork::mesh_t m;
    const auto t0 = std::chrono::steady_clock::now();
    vork::bench::build_box(m, n);
    const auto t1 = std::chrono::steady_clock::now();
    m.finalize();
    const auto t2 = std::chrono::steady_clock::now();
    const double build = std::chrono::duration<double>(t1 - t0).count();
    const double fin = std::chrono::duration<double>(t2 - t1).count();
    std::printf("%8d %12d %12.3f %14.0f %12.1f\n", n, m.nelv, build, m.nelv / fin, peak_mib());
  }
  vork::comm_free();
  return 0;
}
