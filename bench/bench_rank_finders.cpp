// Rank finders: init time, peak memory per rank and batch points per second of the grid and
// the box rank finders. Run by hand, e.g. mpiexec -n 4 build/bench/bench_rank_finders
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "global_interpolation/aabb_pe_finder.hpp"
#include "global_interpolation/cartesian_pe_finder.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace {
// The barrier comes before the clock is read, so a difference of two calls spans the slowest
// rank's work. It is collective: a call made on one rank only would hang.
double now() {
  MPI_Barrier(vork::vork_comm);
  return MPI_Wtime();
}
// Takes the largest value over the ranks. ru_maxrss is in KiB on Linux, hence the division by
// 1024, and is a high-water mark of the whole process that never falls.
double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  double mib = u.ru_maxrss / 1024.0, top = 0.0;
  MPI_Allreduce(&mib, &top, 1, MPI_DOUBLE, MPI_MAX, vork::vork_comm);
  return top;
}
}  // namespace

int main() {
  vork::comm_init();
  const int32_t n_el = 16, lx = 6;
  vork::mesh_t m;
  vork::bench::build_box(m, n_el, {.deform = 0.2});
  m.finalize();
  vork::space_t Xh;
  Xh.init(vork::GLL, lx, lx, lx);
  vork::dofmap_t dm;
  dm.init(m, Xh);
  // The interpolation's grid size rule.
  const int32_t N = m.glb_nelv;
  // The cube root is truncated before the multiplication by lx, so n is a multiple of lx until the
  // clamps apply.
  int32_t n = static_cast<int32_t>(std::pow(N, 0.3333333333333333)) * lx;
  n = std::max(n, 32);
  // Bounds the grid to 8^3 * 30000 = 15.36 million cells per rank; on one rank the cap is 248 per
  // direction.
  n = std::min(n, static_cast<int32_t>(8 * std::pow(30000.0 * vork::pe_size, 0.3333333333333333)));

  const int32_t npts = 100000;
  // Seeding by rank gives each rank its own points, and both finders get the same ones.
  std::mt19937 gen(vork::pe_rank + 1);
  std::uniform_real_distribution<double> u(0.0, n_el);
  std::vector<double> pts(3 * npts);
  for (double& v : pts) v = u(gen);
  std::vector<vork::stack_i4_t> cand(vork::pe_size);
  for (auto& s : cand) s.init();
  std::vector<int32_t> count(vork::pe_size);
  if (vork::pe_rank == 0) {
    std::printf("%d ranks, %d elements, lx %d, grid %d^3, %d points per rank\n", vork::pe_size,
                N, lx, n, npts);
  }
  // The cartesian finder runs first, so the peak printed for aabb also includes whatever the
  // cartesian pass reached.
  for (int kind = 0; kind < 2; ++kind) {
    std::unique_ptr<vork::pe_finder_t> f;
    const double t0 = now();
    if (kind == 0) {
      auto c = std::make_unique<vork::cartesian_pe_finder_t>();
      c->init(dm.x.data(), dm.y.data(), dm.z.data(), m.nelv, Xh, vork::vork_comm, n, 0.01);
      f = std::move(c);
    } else {
      auto a = std::make_unique<vork::aabb_pe_finder_t>();
      a->init(dm.x.data(), dm.y.data(), dm.z.data(), m.nelv, Xh, vork::vork_comm, 0.01);
      f = std::move(a);
    }
    const double t_init = now() - t0;
    const double rss = peak_rss_mib();
    double best = 1e300;
    for (int r = 0; r < 3; ++r) {
      const double t1 = now();
      f->find_candidates_batch(pts.data(), npts, cand.data(), count.data());
      // The closing barrier makes this the slowest rank's time.
      best = std::min(best, now() - t1);
    }
    if (vork::pe_rank == 0) {
      std::printf("%-10s init %8.3f s  peak RSS per rank %8.1f MiB  batch %12.0f points/s per rank\n",
                  kind == 0 ? "cartesian" : "aabb", t_init, rss, npts / best);
    }
  }
  vork::comm_free();
  return 0;
}
