// Write and read of a vmsh box of n^3 hexahedra (default 100^3 = 10^6) with its six faces as
// labeled zones: elements per second of each, over all ranks. Run by hand under mpiexec
// -n 1, 2 and 4: ./vmsh_io [n] [file, default /tmp/vork_bench.vmsh]
#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "comm/mpi_types.hpp"
#include "io/file.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"

namespace {


}  // namespace

int main(int argc, char** argv) {
  vork::comm_init();
  vork::vork_mpi_types_init();
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 100;
  const std::string name = argc > 2 ? argv[2] : "/tmp/vork_bench.vmsh";
  const double g = static_cast<double>(n) * n * n;
  {
    vork::mesh_t m;
    vork::bench::build_box(m, n, {.label_sides = true});
    m.finalize();
    vork::file_t f;
    f.init(name);
    MPI_Barrier(vork::vork_comm);
    const double t0 = MPI_Wtime();
    f.write(m);
    MPI_Barrier(vork::vork_comm);
    const double t1 = MPI_Wtime();
    vork::mesh_t r;
    f.read(r);  // includes the connectivity set-up of finalize
    MPI_Barrier(vork::vork_comm);
    const double t2 = MPI_Wtime();
    if (vork::pe_rank == 0) {
      std::printf("%6s %12s %16s %16s\n", "ranks", "elements", "write el/s", "read el/s");
      std::printf("%6d %12.0f %16.0f %16.0f\n", vork::pe_size, g, g / (t1 - t0), g / (t2 - t1));
    }
  }
  if (vork::pe_rank == 0) std::remove(name.c_str());
  vork::vork_mpi_types_free();
  vork::comm_free();
  return 0;
}
