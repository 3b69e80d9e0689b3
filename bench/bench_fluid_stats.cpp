// Throughput of one full-set fluid statistics sample (44 running means, three mass-weighted
// gradients) at lx 8 on a box of 8 x 8 x 8 elements, run by hand (Release): points per
// second of fluid_stats_t::update, and, as a ratio measured in the same run, the bandwidth it
// reaches against the single-core triad. The traffic model counts the arrays each point
// reads or writes: 44 mean updates of 3 each (one pass reading the mean and the sample and
// writing the mean), 45 products and sums, and the three gradients with their metric terms,
// about 338 arrays of 8 bytes per point. The
// result is checked before it is timed: a uniform flow u = 2 gives mean_uuuu = 16.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "box_coef.hpp"
#include "comm/comm.hpp"
#include "field/field.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "simulation_components/fluid_stats.hpp"
#include "timing.hpp"

using namespace vork;

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  {
    const int32_t lx = 8;
    vork_registry.init();
    bench::box_coef box(8, lx);
    vork_scratch_registry.init(std::nullopt, std::nullopt, &box.dof);
    field_t u, v, w, p;
    for (field_t* f : {&u, &v, &w, &p}) f->init_external_dof(box.dof);
    u = 2.0;
    fluid_stats_t st;
    st.init(box.coef, u, v, w, p);
    st.update(1.0);
    const field_t& m4 = vork_registry.get_field_by_name("fluid_stats/mean_uuuu");
    int ok = 1;
    for (int32_t i = 0; i < m4.size(); ++i) ok = ok && std::fabs(m4.x()[i] - 16.0) < 1e-12;
    MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, vork_comm);
    if (ok != 1) {
      if (pe_rank == 0) std::printf("fluid_stats: check failed\n");
      MPI_Abort(vork_comm, 1);
    }
    for (int32_t i = 0; i < u.size(); ++i) {
      u.x()[i] = std::sin(box.dof.x[i]) + box.dof.y[i];
      v.x()[i] = box.dof.z[i] * box.dof.x[i];
      w.x()[i] = 0.1 * box.dof.y[i];
      p.x()[i] = std::cos(box.dof.z[i]);
    }
    const double t = bench::seconds_per_call([&] { st.update(0.01); });
    const double pts = u.size();
    const double triad = bench::triad_bandwidth();
    const double bw = 338.0 * 8.0 * pts / t;
    if (pe_rank == 0) {
      std::printf("points per rank: %.0f\n", pts);
      std::printf("full-set update: %.3g s, %.3g pts/s\n", t, pts / t);
      std::printf("triad: %.3g B/s; update at %.3g B/s: ratio %.2f\n", triad, bw, bw / triad);
    }
    st.free();
    vork_scratch_registry.free();
    vork_registry.free();
  }
  comm_free();
  MPI_Finalize();
  return 0;
}
