// Throughput of checkpoint files: MB/s of one write and one read of a checkpoint of u, v, w
// and p, against plain collective MPI-IO moving the same blocks (one write_at_all / read_at_all
// per field at the same offsets) in the same run. The box of n^3 elements is split linearly
// over the ranks. Meant for mpiexec -n 4 with the default 47^3 (about 10^5) elements of lx = 8.
// The read is checked against the written values before anything is reported; each figure is
// the best of `reps` batches.
// Run by hand: mpiexec -n 4 ./chkp_io [n, default 47] [lx, default 8] [reps, default 3] [folder]
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "common/checkpoint.hpp"
#include "field/field.hpp"
#include "io/file.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace {

double value(int32_t k, int64_t g) { return std::sin(1e-3 * static_cast<double>(g)) + k; }

// Plain collective MPI-IO of the four local blocks at their file offsets, into an emptied file
// as the checkpoint writer does; returns seconds.
double raw_io(const std::string& name, std::array<vork::field_t, 4>& f, int64_t first,
              int64_t total, bool write) {
  MPI_File fh;
  MPI_Barrier(vork::vork_comm);
  const double t0 = MPI_Wtime();
  MPI_File_open(vork::vork_comm, name.c_str(),
                write ? MPI_MODE_WRONLY | MPI_MODE_CREATE : MPI_MODE_RDONLY, MPI_INFO_NULL, &fh);
  if (write) MPI_File_set_size(fh, 0);  // as the checkpoint writer does
  for (int k = 0; k < 4; ++k) {
    const MPI_Offset at = 24 + 8 * (k * total + first);
    MPI_Status st;
    if (write)
      MPI_File_write_at_all(fh, at, f[k].x(), f[k].size(), MPI_DOUBLE, &st);
    else
      MPI_File_read_at_all(fh, at, f[k].x(), f[k].size(), MPI_DOUBLE, &st);
  }
  MPI_File_close(&fh);
  MPI_Barrier(vork::vork_comm);
  return MPI_Wtime() - t0;
}

}  // namespace

int main(int argc, char** argv) {
  vork::comm_init();
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 47;
  const int32_t lx = argc > 2 ? std::atoi(argv[2]) : 8;
  const int32_t reps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const std::string dir = argc > 4 ? argv[4] : std::filesystem::temp_directory_path().string();
  int id = static_cast<int>(::getpid());  // rank 0's, one name for all ranks
  MPI_Bcast(&id, 1, MPI_INT, 0, vork::vork_comm);
  const std::string base = dir + "/vork_bench_chkp_" + std::to_string(id);

  vork::mesh_t msh;
  vork::bench::build_box(msh, n);
  msh.finalize();
  vork::space_t Xh;
  Xh.init(vork::GLL, lx, lx, lx);
  vork::dofmap_t dof;
  dof.init(msh, Xh);
  std::array<vork::field_t, 4> f;
  for (auto& x : f) x.init_external_dof(dof);
  const int64_t first = static_cast<int64_t>(msh.offset_el) * Xh.lxyz;
  const int64_t total = static_cast<int64_t>(msh.glb_nelv) * Xh.lxyz;
  auto fill = [&] {
    for (int k = 0; k < 4; ++k)
      for (int32_t i = 0; i < f[k].size(); ++i) f[k].x()[i] = value(k, first + i);
  };
  vork::chkp_t chkp;
  chkp.add_fluid(f[0], f[1], f[2], f[3]);

  double tw = 1e30, tr = 1e30, rw = 1e30, rr = 1e30;
  const std::string name = base + ".chkp", raw = base + ".raw";
  for (int32_t r = 0; r < reps; ++r) {
    fill();
    vork::file_t out;
    out.init(name, std::nullopt, std::nullopt, std::nullopt, true);
    MPI_Barrier(vork::vork_comm);
    double t0 = MPI_Wtime();
    out.write(chkp, 1.0);
    MPI_Barrier(vork::vork_comm);
    tw = std::min(tw, MPI_Wtime() - t0);

    for (auto& x : f) x = 0.0;
    vork::file_t in;
    in.init(name);
    MPI_Barrier(vork::vork_comm);
    t0 = MPI_Wtime();
    in.read(chkp);
    MPI_Barrier(vork::vork_comm);
    tr = std::min(tr, MPI_Wtime() - t0);
    int bad = 0;
    for (int k = 0; k < 4; ++k)
      for (int32_t i = 0; i < f[k].size(); ++i) bad += f[k].x()[i] != value(k, first + i);
    MPI_Allreduce(MPI_IN_PLACE, &bad, 1, MPI_INT, MPI_SUM, vork::vork_comm);
    if (bad != 0) {
      if (vork::pe_rank == 0) std::fprintf(stderr, "chkp_io: %d values read back wrong\n", bad);
      MPI_Abort(vork::vork_comm, 1);
    }
    rw = std::min(rw, raw_io(raw, f, first, total, true));
    rr = std::min(rr, raw_io(raw, f, first, total, false));
  }

  if (vork::pe_rank == 0) {
    const double mb = static_cast<double>(std::filesystem::file_size(name)) / 1e6;
    std::printf("%5s %10s %4s %10s %12s %12s %12s %12s\n", "ranks", "elements", "lx", "MB",
                "write MB/s", "read MB/s", "write/raw", "read/raw");
    std::printf("%5d %10d %4d %10.1f %12.1f %12.1f %12.2f %12.2f\n", vork::pe_size, msh.glb_nelv,
                lx, mb, mb / tw, mb / tr, rw / tw, rr / tr);
    std::filesystem::remove(name);
    std::filesystem::remove(raw);
  }
  MPI_Barrier(vork::vork_comm);
  vork::comm_free();
  return 0;
}
