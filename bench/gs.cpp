// Gather-scatter throughput: element-local points per second of one sum over all copies, on
// an n^3 box of hexahedra with lx points per direction, split over the ranks in element
// blocks, for op_vector (one field) and op_vector3 (three fields, one exchange; its rate is per
// field). Each figure is the best of 10 batches, a batch timed by its slowest rank. Beside it:
// the bytes per element-local point that the rank-local sum must move, counted from the maps
// (the values of every combined entry read and written, the index arrays read), the
// single-core stream triad measured just before the case, and the fraction of the triad that
// the local sum achieves (one rank). Target on one rank at lx 8 (about 2 million points): 60%
// of the triad, op_vector3 per field at least as fast as op_vector.
// The communication backend follows VORK_GS_COMM (MPI by default).
// Run by hand: mpiexec -n 4 ./gs [n lx] ... (default: 25 5, 16 8, 13 10)
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "common/aligned.hpp"
#include "gs/gather_scatter.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "timing.hpp"

namespace {

// Seconds per call of f: batches of a call count every rank agrees on, each batch timed by
// its slowest rank; the best of 10 batches.
template <class F>
double seconds_per_call(F&& f) {
  f();
  int32_t calls = 1;
  for (;;) {
    MPI_Barrier(vork::vork_comm);
    const double t0 = MPI_Wtime();
    for (int32_t c = 0; c < calls; ++c) f();
    double t = MPI_Wtime() - t0;
    MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork::vork_comm);
    if (t > 0.1) break;
    calls *= 2;
  }
  double best = 1e300;
  for (int r = 0; r < 10; ++r) {
    MPI_Barrier(vork::vork_comm);
    const double t0 = MPI_Wtime();
    for (int32_t c = 0; c < calls; ++c) f();
    double t = MPI_Wtime() - t0;
    MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork::vork_comm);
    best = std::min(best, t / calls);
  }
  return best;
}

// Bytes the rank-local sum moves per element-local point: 16 per combined entry (read and
// written) and the index arrays of the local pass.
double local_bytes_per_point(const vork::gs_t& gs, int32_t npts) {
  const vork::gs_local_order_t& o = gs.local_order;
  const double bytes =
      16.0 * o.entry_count() + 4.0 * (o.entries.size() + o.seg_size.size() + o.seg_groups.size());
  return npts > 0 ? bytes / npts : 0.0;
}

void run(int32_t n, int32_t lx) {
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
  vork::aligned_vector<double> u(static_cast<size_t>(npts), 1.0), v = u, w = u;
  int64_t total = npts;
  MPI_Allreduce(MPI_IN_PLACE, &total, 1, MPI_INT64_T, MPI_SUM, vork::vork_comm);

  // The triad next to each case, so that both see the machine in about the same state.
  const double triad = vork::bench::triad_bandwidth();
  const double t1 = seconds_per_call([&] { gs.op_vector(u.data(), npts, vork::GS_OP_ADD); });
  const double t3 =
      seconds_per_call([&] { gs.op_vector3(u.data(), v.data(), w.data(), npts, vork::GS_OP_ADD); });
  const double bpp = local_bytes_per_point(gs, npts);
  if (vork::pe_rank == 0) {
    const double rate = static_cast<double>(total) / t1;
    // The local sum's share of rank 0's points at the op_vector rate.
    const double fraction = vork::pe_size == 1 ? bpp * rate / triad : 0.0;
    std::printf("%6d %4d %5d %10lld %9d %14.4e %14.4e %8.2f %8.2f %8.1f%%\n", vork::pe_size, lx, n,
                static_cast<long long>(total), gs.shared_count, rate,
                3.0 * static_cast<double>(total) / t3, bpp, triad * 1e-9, 100.0 * fraction);
  }
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  vork::comm_init();
  if (vork::pe_rank == 0)
    std::printf("%6s %4s %5s %10s %9s %14s %14s %8s %8s %9s\n", "ranks", "lx", "n", "points",
                "shared/0", "op_vector pt/s", "vector3 pt/s", "B/point", "triad", "of triad");
  std::vector<std::pair<int32_t, int32_t>> cases;
  for (int a = 1; a + 1 < argc; a += 2)
    cases.emplace_back(std::atoi(argv[a]), std::atoi(argv[a + 1]));
  if (cases.empty()) cases = {{25, 5}, {16, 8}, {13, 10}};
  for (const auto& [n, lx] : cases) run(n, lx);
  if (vork::pe_rank == 0 && vork::pe_size == 1)
    std::printf("(triad: single-core stream triad in GB/s, best of 10, measured before the "
                "case; of triad: bytes per point times op_vector points per second against it; "
                "target 60%% at lx 8)\n");
  vork::comm_free();
  MPI_Finalize();
  return 0;
}
