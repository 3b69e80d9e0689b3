// Geometric factors of a 16^3 box at lx 8 split over the ranks: wall time of coef_init_all
// (metrics, G factors, facets, mass with its gather-scatter sum and global volume,
// multiplicity) and of coef_recompute_metrics, the slowest rank's time of the best of a few
// runs, with points per second. Run by hand: mpiexec -n 1 ./coef and mpiexec -n 4 ./coef
// [elements per edge, default 16] [lx, default 8].
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "gs/gather_scatter.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace {


// Slowest rank's time of the best of `reps` runs of f.
template <class F>
double time_of(int reps, F&& f) {
  double best = 1e300;
  for (int r = 0; r < reps; ++r) {
    MPI_Barrier(vork::vork_comm);
    const double t0 = MPI_Wtime();
    f();
    double t = MPI_Wtime() - t0;
    MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork::vork_comm);
    best = std::min(best, t);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  vork::comm_init();
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 16;
  const int32_t lx = argc > 2 ? std::atoi(argv[2]) : 8;
  {
    vork::mesh_t msh;
    vork::bench::build_box(msh, n, {.deform = 0.05});
    msh.finalize();
    vork::space_t Xh;
    Xh.init(vork::GLL, lx, lx, lx);
    vork::dofmap_t dof;
    dof.init(msh, Xh);
    vork::gs_t gs;
    gs.init(dof);

    vork::coef_t coef;
    const double t_init = time_of(3, [&] { coef.init_all(gs); });
    const double t_rec = time_of(5, [&] { coef.recompute_metrics(); });
    const double points = static_cast<double>(n) * n * n * lx * lx * lx;
    if (vork::pe_rank == 0) {
      std::printf("box %d^3, lx %d, %d ranks, %.0f points, volume %.15g\n", n, lx,
                  vork::pe_size, points, coef.volume);
      std::printf("%-24s %12s %16s\n", "operation", "seconds", "points/s");
      std::printf("%-24s %12.4f %16.0f\n", "coef_init_all", t_init, points / t_init);
      std::printf("%-24s %12.4f %16.0f\n", "coef_recompute_metrics", t_rec, points / t_rec);
    }
  }
  vork::comm_free();
  return 0;
}
