// Throughput of the spectral error indicator at lx 8 on a box of 8 x 8 x 8 elements, run by
// hand (Release): elements per second of one get_indicators (three Legendre transforms and
// the per-element fits of the three velocity components). The result is checked before it is
// timed (a constant u estimates 0, waves in v and w a finite positive error). As a ratio in
// the same run, it is reported against the three transforms alone.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "common/checkpoint.hpp"
#include "field/field.hpp"
#include "registries/registry.hpp"
#include "simulation_components/spectral_error.hpp"
#include "still_scheme.hpp"
#include "timing.hpp"

using namespace vork;

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  {
    const int32_t lx = 8;
    bench::still_box box(8, lx);
    mesh_t& msh = box.msh;
    bench::still_scheme_t& fluid = box.fluid;
    for (const char* n : {"u_hat", "v_hat", "w_hat"}) vork_registry.add_field(fluid.dofmap, n);
    field_t& u = vork_registry.get_field_by_name("u");
    field_t& v = vork_registry.get_field_by_name("v");
    field_t& w = vork_registry.get_field_by_name("w");
    const dofmap_t& d = fluid.dofmap;
    for (int32_t i = 0; i < u.size(); ++i) {
      u.x()[i] = 1.0;
      v.x()[i] = std::sin(3.0 * d.x[i] + 2.0 * d.y[i] + d.z[i]);
      w.x()[i] = std::cos(4.0 * d.x[i] - d.y[i] + 2.0 * d.z[i]);
    }
    spectral_error_t se;
    se.init_from_components(fluid.coef);
    se.get_indicators(fluid.coef);
    int ok = 1;
    for (int32_t e = 0; e < msh.nelv; ++e) {
      ok = ok && se.estimate_u[e] == 0.0;
      ok = ok && std::isfinite(se.estimate_v[e]) && se.estimate_v[e] > 0.0;
      ok = ok && std::isfinite(se.estimate_w[e]) && se.estimate_w[e] > 0.0;
    }
    MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, vork_comm);
    double elements = msh.nelv;
    MPI_Allreduce(MPI_IN_PLACE, &elements, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
    if (ok != 1) {
      if (pe_rank == 0) std::printf("spectral_error: wrong result, not timed\n");
    } else {
      double t_tr = bench::seconds_per_call([&] {
        transform_to_spec_or_phys(se.u_hat->x(), u, se.work, fluid.coef, "spec");
        transform_to_spec_or_phys(se.v_hat->x(), v, se.work, fluid.coef, "spec");
        transform_to_spec_or_phys(se.w_hat->x(), w, se.work, fluid.coef, "spec");
      });
      double t = bench::seconds_per_call([&] { se.get_indicators(fluid.coef); });
      MPI_Allreduce(MPI_IN_PLACE, &t_tr, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
      MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
      if (pe_rank == 0)
        std::printf("lx %d spectral_error %10.3e elements/s   %6.2f transforms' time\n", lx,
                    elements / t, t / t_tr);
    }
    se.free();
    vork_registry.free();
  }
  comm_free();
  MPI_Finalize();
  return 0;
}
