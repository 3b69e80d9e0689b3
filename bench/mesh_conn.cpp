// Finalize of a box mesh split over the ranks in slabs of the linear block distribution: the
// slowest rank's finalize time (connectivity within and across ranks, global numbering) and
// what the connectivity across ranks sent. The best of the repetitions is printed.
// Run by hand: mpiexec -n 4 ./mesh_conn [edge, default 32] [repetitions, default 3]
#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"
#include "mesh/mesh_conn_dist.hpp"

namespace {


}  // namespace

int main(int argc, char** argv) {
  vork::comm_init();
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 32;
  const int reps = argc > 2 ? std::atoi(argv[2]) : 3;
  double best = 1e300;
  int32_t glb_meds = 0, glb_mfcs = 0, sends = 0, transfers = 0;
  for (int rep = 0; rep < reps; ++rep) {
    vork::mesh_t m;
    vork::bench::build_box(m, n);
    vork::mesh_conn_counters.reset();
    MPI_Barrier(vork::vork_comm);
    const auto t0 = std::chrono::steady_clock::now();
    m.finalize();
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork::vork_comm);
    if (t < best) best = t;
    glb_meds = m.glb_meds;
    glb_mfcs = m.glb_mfcs;
    sends = static_cast<int32_t>(vork::mesh_conn_counters.sent_to.size());
    transfers = vork::mesh_conn_counters.cr_transfers;
  }
  MPI_Allreduce(MPI_IN_PLACE, &sends, 1, MPI_INT, MPI_SUM, vork::vork_comm);
  if (vork::pe_rank == 0) {
    std::printf("%6s %6s %10s %12s %12s %10s %8s %10s\n", "ranks", "n", "elements", "finalize s",
                "el/s", "glb_meds", "glb_mfcs", "messages");
    std::printf("%6d %6d %10d %12.4f %12.0f %10d %8d %10d\n", vork::pe_size, n, n * n * n, best,
                n * n * n / best, glb_meds, glb_mfcs, sends);
    std::printf("crystal-router transfers per finalize: %d\n", transfers);
  }
  vork::comm_free();
  return 0;
}
