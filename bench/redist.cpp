// Redistribution of a box of n^3 hexahedra (default 32^3) split over the ranks in blocks:
// every element goes to the rank (global id * 7 + 1) mod P, so almost all of them move. Prints
// the time of redist_mesh (packing, ring exchange, rebuild and finalize) on the slowest rank,
// and of a plain finalize of the same mesh for comparison.
// Run by hand: mpiexec -n 4 ./redist [n]
#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "comm/mpi_types.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"
#include "mesh/redist.hpp"

namespace {


double slowest(double t) {
  double m = 0.0;
  MPI_Allreduce(&t, &m, 1, MPI_DOUBLE, MPI_MAX, vork::vork_comm);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  vork::comm_init();
  vork::vork_mpi_types_init();
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 32;

  vork::mesh_t m;
  vork::bench::build_box(m, n);
  auto t0 = std::chrono::steady_clock::now();
  m.finalize();
  const double fin = slowest(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

  std::vector<int32_t> parts(static_cast<size_t>(m.nelv));
  for (int32_t l = 0; l < m.nelv; ++l)
    parts[static_cast<size_t>(l)] = (m.elements[static_cast<size_t>(l)].e->id() * 7 + 1) % vork::pe_size;
  MPI_Barrier(vork::vork_comm);
  t0 = std::chrono::steady_clock::now();
  vork::redist_mesh(m, parts);
  const double red = slowest(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

  if (vork::pe_rank == 0) {
    std::printf("%6s %6s %10s %14s %14s\n", "n", "ranks", "elements", "finalize s", "redist s");
    std::printf("%6d %6d %10d %14.4f %14.4f\n", n, vork::pe_size, m.glb_nelv, fin, red);
  }
  m.free();
  vork::vork_mpi_types_free();
  vork::comm_free();
  MPI_Finalize();
  return 0;
}
