// Global interpolation: find time and evaluation throughput for 10^5 points per run. Run by
// hand: build/bench/bench_global_interp, and under mpiexec -n 4.
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "global_interpolation/global_interpolation.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "timing.hpp"

// Builds a deformed box, scatters random targets through it and times how long the interpolator
// takes to locate them. Evaluating the x coordinate field must then give back each target's own x,
// and only after that check is evaluation timed.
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
  // 10^5 points in all, shared out over the ranks.
  const int32_t n = 100000 / vork::pe_size;
  // The seed differs by rank, so ranks draw different points, yet each run with the same rank
  // count repeats them.
  std::mt19937 gen(vork::pe_rank + 3);
  std::uniform_real_distribution<double> u(0.5, n_el - 0.5);
  std::vector<double> pts(3 * static_cast<std::size_t>(n));
  for (double& v : pts) v = u(gen);
  vork::global_interpolation_t gi;
  gi.init_dof(dm);
  // The barriers on both sides start the ranks together and make t_find cover the slowest one.
  MPI_Barrier(vork::vork_comm);
  const double t0 = MPI_Wtime();
  gi.find_points_xyz(pts.data(), n);
  MPI_Barrier(vork::vork_comm);
  const double t_find = MPI_Wtime() - t0;
  std::vector<double> v(n);
  gi.evaluate(v.data(), dm.x.data());
  double worst = 0.0;
  // Targets are stored as x, y, z triples, so 3 * i picks the x.
  for (int32_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(v[i] - pts[3 * i]));
  if (worst > 1e-10) {
    std::printf("MISMATCH: %.3e\n", worst);
    return 1;
  }
  const double t_eval = vork::bench::seconds_per_call([&] { gi.evaluate(v.data(), dm.x.data()); });
  if (vork::pe_rank == 0) {
    std::printf("%d ranks, %d elements, lx %d, %d points: find %.3f s, evaluate %.0f points/s\n",
                vork::pe_size, m.glb_nelv, lx, n * vork::pe_size, t_find,
                n * vork::pe_size / t_eval);
  }
  vork::comm_free();
  return 0;
}
