// Point map set-up on one rank: points per second of dofmap init (global ids, shared flags,
// linear coordinates) at lx 6 for boxes of 16^3 and 32^3 hexahedra; the rate should stay
// level as the element count grows eightfold. Best of three runs per size.
// Run by hand: ./dofmap [largest edge, default 32]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "comm/comm.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "box_mesh.hpp"


int main(int argc, char** argv) {
  vork::comm_init();
  const int32_t largest = argc > 1 ? std::atoi(argv[1]) : 32;
  const int32_t lx = 6;
  vork::space_t Xh;
  Xh.init(vork::GLL, lx, lx, lx);
  std::printf("%8s %12s %6s %14s %14s\n", "n", "elements", "lx", "points", "init points/s");
  for (int32_t n = 16; n <= largest; n *= 2) {
    vork::mesh_t m;
    vork::bench::build_box(m, n);
    m.finalize();
    double best = 1e300;
    vork::dofmap_t dm;
    for (int run = 0; run < 3; ++run) {
      const auto t0 = std::chrono::steady_clock::now();
      dm.init(m, Xh);
      const auto t1 = std::chrono::steady_clock::now();
      best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    std::printf("%8d %12d %6d %14d %14.0f\n", n, m.nelv, lx, dm.size(), dm.size() / best);
  }
  vork::comm_free();
  return 0;
}
