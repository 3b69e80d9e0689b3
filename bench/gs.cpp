// Gather-scatter throughput: points per second of one sum over all copies, on an n^3 box of
// hexahedra with lx points per direction, split over the ranks in element blocks. Reports
// op_vector (one field) and op_vector3 (three fields, one exchange), the slowest rank's time.
// The communication backend follows VORK_GS_COMM (MPI by default).
// Run by hand: mpiexec -n 4 ./gs [n, default 16] [lx, default 8] [repeats, default 200]
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "gs/gather_scatter.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace {


// The slowest rank's time of `reps` calls of f, after one call outside the clock.
template <class F>
double timed(int32_t reps, F&& f) {
  f();
  MPI_Barrier(vork::vork_comm);
  const double t0 = MPI_Wtime();
  for (int32_t r = 0; r < reps; ++r) f();
  double t = MPI_Wtime() - t0;
  MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork::vork_comm);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  vork::comm_init();
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 16;
  const int32_t lx = argc > 2 ? std::atoi(argv[2]) : 8;
  const int32_t reps = argc > 3 ? std::atoi(argv[3]) : 200;
  {
    vork::mesh_t msh;
    vork::bench::build_box(msh, n);
    msh.finalize();
    vork::space_t Xh;
    Xh.init(vork::GLL, lx, lx, lx);
    vork::dofmap_t dm;
    dm.init(msh, Xh);
    vork::gs_t gs;
    gs.init(dm);
    const int32_t npts = dm.size();
    std::vector<double> u(static_cast<size_t>(npts), 1.0), v = u, w = u;
    int64_t total = npts;
    MPI_Allreduce(MPI_IN_PLACE, &total, 1, MPI_INT64_T, MPI_SUM, vork::vork_comm);

    const double t1 = timed(reps, [&] { gs.op_vector(u.data(), npts, vork::GS_OP_ADD); });
    const double t3 = timed(reps, [&] {
      gs.op_vector3(u.data(), v.data(), w.data(), npts, vork::GS_OP_ADD);
    });
    if (vork::pe_rank == 0) {
      std::printf("%6s %4s %6s %14s %14s %16s %16s\n", "ranks", "lx", "n^3", "points",
                  "shared/rank0", "op_vector pt/s", "op_vector3 pt/s");
      std::printf("%6d %4d %6d %14lld %14d %16.4e %16.4e\n", vork::pe_size, lx, n,
                  static_cast<long long>(total), gs.shared_count,
                  static_cast<double>(total) * reps / t1,
                  3.0 * static_cast<double>(total) * reps / t3);
    }
  }
  vork::comm_free();
  MPI_Finalize();
  return 0;
}
