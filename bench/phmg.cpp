// Applications per second of the polynomial multigrid preconditioner (default schedule 3, 1;
// Jacobi-accelerated Chebyshev, tree AMG below) on a 16^3 box at lx 8, zero Dirichlet on
// every side. Arguments: box size, points per direction. Run by hand, e.g.
// mpiexec -n 4 build/bench/phmg 16 8.
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bc/bc_list.hpp"
#include "bc/zero_dirichlet.hpp"
#include "box_coef.hpp"
#include "comm/comm.hpp"
#include "gs/gather_scatter.hpp"
#include "mesh/mesh.hpp"
#include "multigrid/phmg.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

int main(int argc, char** argv) {
  vork::comm_init();
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 16;
  const int32_t lx = argc > 2 ? std::atoi(argv[2]) : 8;
  {
    vork::bench::box_coef b(n, lx, 0.05);
    vork::mesh_t& msh = b.msh;
    vork::dofmap_t& dof = b.dof;
    vork::coef_t& coef = b.coef;
    vork::zero_dirichlet_t wall;
    wall.init_from_components(coef);
    for (int32_t e = 0; e < msh.nelv; ++e) {
      for (int32_t f = 0; f < 6; ++f) {
        if (msh.facet_neigh[f + 6 * e] == 0) wall.mark_facet(f, e);
      }
    }
    wall.finalize();
    vork::bc_list_t bcs;
    bcs.init();
    bcs.append(wall);

    vork::phmg_t pc;
    vork::json_file params = vork::json_file::object();
    pc.init(coef, bcs, params);
    const int32_t np = dof.size();
    std::vector<double> r(np, 1.0), z(np);
    bcs.apply_scalar_array(r.data(), np);
    pc.solve(z.data(), r.data(), np);  // estimates the smoothers' intervals
    double best = 1e300;
    for (int b = 0; b < 5; ++b) {
      MPI_Barrier(vork::vork_comm);
      const double t0 = MPI_Wtime();
      for (int k = 0; k < 5; ++k) pc.solve(z.data(), r.data(), np);
      double t = (MPI_Wtime() - t0) / 5;
      MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork::vork_comm);
      best = std::min(best, t);
    }
    if (vork::pe_rank == 0) {
      std::printf("phmg on %d^3, lx %d, %d ranks: %.2f applications/s (%.3e points/s)\n", n, lx,
                  vork::pe_size, 1.0 / best,
                  static_cast<double>(n) * n * n * lx * lx * lx / best);
    }
  }
  vork::comm_free();
  return 0;
}
