// Read of an re2 box of n^3 hexahedra (default 46^3, about 10^5) written by our own writer:
// best of 3 reads, time per element, and the largest peak resident memory of any rank (with
// that rank's element count). Run by hand under mpiexec -n 1, 2 and 4 and compare:
//   ./re2_read [n] [file, default /tmp/vork_bench.re2]
#include <mpi.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "comm/mpi_types.hpp"
#include "common/log.hpp"
#include "io/file.hpp"
#include "mesh/mesh.hpp"

namespace {

double peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  vork::comm_init();
  vork::vork_mpi_types_init();
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 46;
  const std::string name = argc > 2 ? argv[2] : "/tmp/vork_bench.re2";
  const double g = static_cast<double>(n) * n * n;
  vork::file_t f;
  f.init(name);
  {
    vork::mesh_t m;
    vork::bench::build_box(m, n);
    m.finalize();
    f.write(m);
  }
  const double before = peak_mib();

  double best = 1e300;
  bool ok = true;
  for (int rep = 0; rep < 3; ++rep) {
    vork::mesh_t r;
    MPI_Barrier(vork::vork_comm);
    const double t0 = MPI_Wtime();
    f.read(r);  // includes the connectivity set-up of finalize
    MPI_Barrier(vork::vork_comm);
    best = std::min(best, MPI_Wtime() - t0);
    ok = ok && r.glb_nelv == n * n * n && r.glb_mpts == (n + 1) * (n + 1) * (n + 1);
  }
  double peak[2] = {peak_mib(), before};
  MPI_Allreduce(MPI_IN_PLACE, peak, 2, MPI_DOUBLE, MPI_MAX, vork::vork_comm);
  if (vork::pe_rank == 0) {
    if (!ok) std::printf("wrong mesh read back\n");
    std::printf("%6s %10s %12s %12s %18s %16s\n", "ranks", "elements", "best s", "us/element",
                "peak MiB (max)", "before read MiB");
    std::printf("%6d %10.0f %12.4f %12.3f %18.1f %16.1f\n", vork::pe_size, g, best,
                1e6 * best / g, peak[0], peak[1]);
    std::remove(name.c_str());
  }
  vork::vork_mpi_types_free();
  vork::comm_free();
  return ok ? 0 : 1;
}
