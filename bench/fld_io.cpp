// Throughput of fld field files: MB/s of one write and one read of a file with coordinates,
// velocity and pressure (X, U, P), in 4- and 8-byte words, elements split linearly over the
// ranks. Meant for mpiexec -n 4 with the default 10^5 elements of lx = 8.
// Run by hand: mpiexec -n 4 ./fld_io [elements, default 100000] [lx, default 8] [folder]
#include <mpi.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "comm/comm.hpp"
#include "comm/mpi_types.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "mesh/linear_dist.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  vork::comm_init();
  vork::vork_mpi_types_init();
  const int32_t nel = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int32_t lx = argc > 2 ? std::atoi(argv[2]) : 8;
  const std::string dir = argc > 3 ? argv[3] : std::filesystem::temp_directory_path().string();
  int id = static_cast<int>(::getpid());  // rank 0's, one name for all ranks
  MPI_Bcast(&id, 1, MPI_INT, 0, vork::vork_comm);
  const std::string base = dir + "/vork_bench_fld_" + std::to_string(id);

  const vork::linear_dist_t dist(nel, vork::pe_rank, vork::pe_size, vork::vork_comm);
  const int32_t lxyz = lx * lx * lx;
  const int32_t n = dist.ip() * lxyz;
  vork::fld_file_data_t d;
  d.gdim = 3;
  d.lx = d.ly = d.lz = lx;
  d.nelv = dist.ip();
  d.offset_el = dist.start();
  d.glb_nelv = nel;
  for (int32_t e = 0; e < d.nelv; ++e) d.idx.push_back(d.offset_el + e + 1);
  for (vork::vector_t* v : {&d.x, &d.y, &d.z, &d.u, &d.v, &d.w, &d.p}) {
    v->init(n);
    for (int32_t i = 0; i < n; ++i) v->x()[i] = std::sin(1e-3 * (i + d.offset_el * lxyz));
  }

  if (vork::pe_rank == 0)
    std::printf("%6s %10s %4s %10s %12s %12s\n", "words", "elements", "lx", "MB", "write MB/s",
                "read MB/s");
  for (int32_t word : {4, 8}) {
    vork::file_t f;
    f.init(base + ".fld", std::nullopt, word);
    MPI_Barrier(vork::vork_comm);
    auto t0 = std::chrono::steady_clock::now();
    f.write(d, 1.0);
    MPI_Barrier(vork::vork_comm);
    const double tw = seconds_since(t0);

    vork::fld_file_data_t r;
    vork::file_t g;
    g.init(base + "0.fld");
    MPI_Barrier(vork::vork_comm);
    t0 = std::chrono::steady_clock::now();
    g.read(r);
    MPI_Barrier(vork::vork_comm);
    const double tr = seconds_since(t0);

    const std::string data = base + "0.f00000";
    if (vork::pe_rank == 0) {
      const double mb = static_cast<double>(std::filesystem::file_size(data)) / 1e6;
      std::printf("%6d %10d %4d %10.1f %12.1f %12.1f\n", word, nel, lx, mb, mb / tw, mb / tr);
      std::filesystem::remove(data);
      std::filesystem::remove(base + "0.nek5000");
    }
    MPI_Barrier(vork::vork_comm);
  }
  vork::vork_mpi_types_free();
  vork::comm_free();
  return 0;
}
