// Write and read of a vmsh box of n^3 hexahedra (default 100^3 = 10^6) with its six faces as
// labeled zones: elements per second of each, over all ranks. Run by hand under mpiexec
// -n 1, 2 and 4: ./vmsh_io [n] [file, default /tmp/vork_bench.vmsh]
#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "comm/comm.hpp"
#include "comm/mpi_types.hpp"
#include "io/file.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"

namespace {

void build_box(vork::mesh_t& m, int32_t n) {
  const vork::linear_dist_t dist(n * n * n, vork::pe_rank, vork::pe_size, vork::vork_comm);
  m.init_nelv(3, dist.ip());
  auto id = [n](int32_t i, int32_t j, int32_t k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
  for (int32_t l = 0; l < dist.ip(); ++l) {
    const int32_t g = dist.start() + l;
    const int32_t c[3] = {g % n, (g / n) % n, g / (n * n)};
    vork::point_t p[8];
    for (int v = 0; v < 8; ++v) {
      const int32_t i = c[0] + (v & 1), j = c[1] + ((v >> 1) & 1), k = c[2] + ((v >> 2) & 1);
      p[v] = vork::point_t(i, j, k, id(i, j, k));
    }
    m.add_hex(l, g + 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    for (int d = 0; d < 3; ++d) {
      if (c[d] == 0) m.mark_labeled_facet(2 * d, l, 2 * d + 1);
      if (c[d] == n - 1) m.mark_labeled_facet(2 * d + 1, l, 2 * d + 2);
    }
  }
  m.finalize();
}

}  // namespace

int main(int argc, char** argv) {
  vork::comm_init();
  vork::vork_mpi_types_init();
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 100;
  const std::string name = argc > 2 ? argv[2] : "/tmp/vork_bench.vmsh";
  const double g = static_cast<double>(n) * n * n;
  {
    vork::mesh_t m;
    build_box(m, n);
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
