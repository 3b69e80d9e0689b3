// Applying a list of three velocity conditions (inflow on x-, zero on x+, walls on the four
// other sides) to three arrays of a box with labeled sides, split over the ranks: masked
// points per second of the slowest rank, best of several batches, against a plain store
// loop over the same masks (the reference measured in the same run); and the weak pass of a
// three-component flux on the x+ side (an index split and an area look-up per entry) against
// the same plain loop per entry. Run by hand:
// mpiexec -n 1 ./bc_apply and mpiexec -n 4 ./bc_apply [elements per edge, default 32]
// [lx, default 8] [batches, default 10].
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bc/bc_list.hpp"
#include "bc/inflow.hpp"
#include "bc/neumann.hpp"
#include "bc/no_slip.hpp"
#include "bc/zero_dirichlet.hpp"
#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "gs/gather_scatter.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace {

template <class F>
double time_of(int reps, int inner, F&& f) {
  double best = 1e300;
  for (int r = 0; r < reps; ++r) {
    MPI_Barrier(vork::vork_comm);
    const double t0 = MPI_Wtime();
    for (int i = 0; i < inner; ++i) f();
    double t = (MPI_Wtime() - t0) / inner;
    MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork::vork_comm);
    best = std::min(best, t);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vork;
  comm_init();
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 32;
  const int32_t lx = argc > 2 ? std::atoi(argv[2]) : 8;
  const int reps = argc > 3 ? std::atoi(argv[3]) : 10;
  int failed = 0;
  {
    mesh_t msh;
    bench::build_box(msh, n, {.label_sides = true});
    msh.finalize();
    space_t Xh;
    Xh.init(GLL, lx, lx, lx);
    dofmap_t dof;
    dof.init(msh, Xh);
    gs_t gs;
    gs.init(dof);
    // The conditions read only the numbering and the gather-scatter operator: no geometric
    // factors are built.
    coef_t coef;
    coef.dof = &dof;
    coef.Xh = &Xh;
    coef.msh = &msh;
    coef.gs_h = &gs;
    vork_registry.init();

    inflow_t inlet;
    zero_dirichlet_t outlet;
    no_slip_t walls;
    json_file in_js = json_file::parse(R"({"value": [1.0, 0.5, 0.25]})");
    json_file none = json_file::object();
    inlet.init(coef, in_js);
    outlet.init(coef, none);
    walls.init(coef, none);
    inlet.mark_zone(msh.labeled_zones[0]);
    outlet.mark_zone(msh.labeled_zones[1]);
    for (int z = 2; z < 6; ++z) walls.mark_zone(msh.labeled_zones[z]);
    bc_list_t list;
    list.init();
    for (bc_t* bc : std::initializer_list<bc_t*>{&inlet, &outlet, &walls}) {
      bc->finalize();
      list.append(*bc);
    }
    // The flux needs the facet areas: the full geometric factors, on a record of its own.
    coef_t geo;
    geo.init_all(gs);
    neumann_t flux;
    flux.init_from_components_array(geo, {1.0, 2.0, 3.0});
    flux.mark_zone(msh.labeled_zones[1]);
    flux.finalize();
    const int32_t np = dof.size();
    std::vector<double> u(np, 3.0), v(np, 3.0), w(np, 3.0);
    int64_t masked = static_cast<int64_t>(inlet.msk[0]) + outlet.msk[0] + walls.msk[0];
    MPI_Allreduce(MPI_IN_PLACE, &masked, 1, MPI_INT64_T, MPI_SUM, vork_comm);

    // Check before timing: the walls win on their edges with the inlet (they come later).
    list.apply_vector_array(u.data(), v.data(), w.data(), np);
    for (int32_t m = 1; m <= walls.msk[0]; ++m) failed |= u[walls.msk[m]] != 0.0;
    for (int32_t m = 1; m <= inlet.msk[0]; ++m) {
      const int32_t k = inlet.msk[m];
      const double y = dof.y[k], z = dof.z[k];
      const bool side = y == 0.0 || z == 0.0 || y == n || z == n;
      failed |= !side && (u[k] != 1.0 || v[k] != 0.5 || w[k] != 0.25);
    }
    {
      std::vector<double> a(np, 0.0), b(np, 0.0), c(np, 0.0);
      flux.apply_vector(a.data(), b.data(), c.data(), np, nullptr, false);
      double side[3] = {0.0, 0.0, 0.0};
      for (int32_t k = 0; k < np; ++k) {
        side[0] += a[k];
        side[1] += b[k];
        side[2] += c[k];
      }
      MPI_Allreduce(MPI_IN_PLACE, side, 3, MPI_DOUBLE, MPI_SUM, vork_comm);
      const double area = static_cast<double>(n) * n;  // the x+ side
      for (int d = 0; d < 3; ++d) failed |= std::fabs(side[d] - (d + 1) * area) > 1e-9 * area;
    }
    MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_MAX, vork_comm);

    const int inner = 20;
    const double t_list =
        time_of(reps, inner, [&] { list.apply_vector_array(u.data(), v.data(), w.data(), np); });
    // Reference: the same stores written as one plain loop per mask.
    const double t_ref = time_of(reps, inner, [&] {
      for (const bc_t* bc : std::initializer_list<const bc_t*>{&inlet, &outlet, &walls}) {
        const int32_t* k = bc->msk.data();
        for (int32_t m = 1; m <= k[0]; ++m) {
          u[k[m]] = 0.0;
          v[k[m]] = 0.0;
          w[k[m]] = 0.0;
        }
      }
    });
    int64_t flux_points = flux.msk[0];
    MPI_Allreduce(MPI_IN_PLACE, &flux_points, 1, MPI_INT64_T, MPI_SUM, vork_comm);
    const double t_flux = time_of(reps, inner, [&] {
      flux.apply_vector(u.data(), v.data(), w.data(), np, nullptr, false);
    });
    const double t_flux_ref = time_of(reps, inner, [&] {
      const int32_t* k = flux.msk.data();
      for (int32_t m = 1; m <= k[0]; ++m) {
        u[k[m]] = 0.0;
        v[k[m]] = 0.0;
        w[k[m]] = 0.0;
      }
    });
    if (pe_rank == 0) {
      std::printf("box %d^3, lx %d, %d ranks, %lld masked points, check %s\n", n, lx, pe_size,
                  static_cast<long long>(masked), failed ? "FAILED" : "ok");
      std::printf("%-28s %12s %16s\n", "operation", "seconds", "masked points/s");
      std::printf("%-28s %12.3e %16.4g\n", "bc_list apply_vector_array", t_list, masked / t_list);
      std::printf("%-28s %12.3e %16.4g\n", "plain masked stores", t_ref, masked / t_ref);
      std::printf("ratio list / plain: %.3f\n", t_list / t_ref);
      std::printf("%-28s %12.3e %16.4g\n", "neumann weak pass (x+)", t_flux,
                  flux_points / t_flux);
      std::printf("%-28s %12.3e %16.4g\n", "plain masked stores (x+)", t_flux_ref,
                  flux_points / t_flux_ref);
      std::printf("ratio weak pass / plain: %.3f\n", t_flux / t_flux_ref);
    }
    list.free();
    vork_registry.free();
  }
  comm_free();
  return failed;
}
