// Products per second of the tree AMG hierarchy at levels 0, 1 and the top, and V-cycles per
// second of the solver (4 levels, Chebyshev degree 4), on a 16^3 box at lx 4 (arguments: box
// size, points per direction). A coarse product costs one level-0
// product plus two passes over the finest points, whatever the level: the figures of the
// three levels should be close. Run by hand, e.g. mpiexec -n 4 build/bench/tamg 16 4.
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bc/bc_list.hpp"
#include "box_coef.hpp"
#include "comm/comm.hpp"
#include "common/log.hpp"
#include "gs/gather_scatter.hpp"
#include "math/ax.hpp"
#include "mesh/mesh.hpp"
#include "multigrid/tamg_solver.hpp"
#include "multigrid/tree_amg.hpp"
#include "multigrid/tree_amg_aggregate.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace {

// Best of five batches of `reps` calls, in seconds per call.
template <class F>
double per_call(int reps, F&& f) {
  double best = 1e300;
  for (int b = 0; b < 5; ++b) {
    MPI_Barrier(vork::vork_comm);
    const double t0 = MPI_Wtime();
    for (int r = 0; r < reps; ++r) f();
    double t = (MPI_Wtime() - t0) / reps;
    MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork::vork_comm);
    best = std::min(best, t);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  vork::comm_init();
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 16;
  const int32_t lx = argc > 2 ? std::atoi(argv[2]) : 4;
  {
    vork::bench::box_coef b(n, lx);
    vork::mesh_t& msh = b.msh;
    vork::space_t& Xh = b.Xh;
    vork::dofmap_t& dof = b.dof;
    vork::gs_t& gs = b.gs;
    vork::coef_t& coef = b.coef;
    std::unique_ptr<vork::ax_t> ax;
    vork::ax_helm_factory(ax, false);
    vork::bc_list_t bcs;
    bcs.init();

    vork::tamg_hierarchy_t amg;
    const int32_t nlvls = 4;
    amg.init(*ax, Xh, coef, msh, gs, nlvls, bcs);
    vork::aggregate_finest_level(amg, lx, lx, lx, msh.nelv);
    vork::tamg_nhbr_t nhbr;
    nhbr.rows = msh.nfcs();
    nhbr.cols = msh.nelv;
    nhbr.entries = msh.facet_neigh;
    for (int32_t l = 2; l < nlvls; ++l) {
      vork::tamg_nhbr_t next;
      vork::aggregate_greedy(amg, l, std::max(amg.lvl(l - 1).nnodes / 8, 1), nhbr, next);
      nhbr = std::move(next);
    }
    vork::aggregate_end(amg, nlvls);
    vork::fill_lvl_map(amg);

    const int32_t n0 = dof.size();
    std::vector<double> u0(n0, 1.0), w0(n0);
    if (vork::pe_rank == 0) {
      std::printf("box %d^3, lx %d, %d ranks, %d local points on rank 0\n", n, lx,
                  vork::pe_size, n0);
      std::printf("%-8s %10s %14s %16s\n", "level", "nodes", "products/s", "finest points/s");
    }
    for (int32_t k : {0, 1, nlvls}) {
      const int32_t nk = k == 0 ? n0 : amg.lvl(k).nnodes;
      std::vector<double> u(nk, 1.0), w(nk);
      const double t = per_call(20, [&] { amg.matvec(w.data(), u.data(), k); });
      if (vork::pe_rank == 0) {
        std::printf("%-8d %10d %14.1f %16.0f\n", k, nk, 1.0 / t,
                    static_cast<double>(n) * n * n * lx * lx * lx / t);
      }
    }
    vork::tamg_solver_t solver;
    solver.init(*ax, Xh, coef, msh, gs, nlvls, bcs, 1, 4);
    std::vector<double> z(n0), r(n0, 1.0);
    solver.solve(z.data(), r.data(), n0);  // estimates the intervals
    const double t = per_call(5, [&] { solver.solve(z.data(), r.data(), n0); });
    if (vork::pe_rank == 0) {
      std::printf("V-cycle (%d levels, degree 4): %.1f cycles/s\n", solver.nlvls, 1.0 / t);
    }
  }
  vork::comm_free();
  return 0;
}
