// Throughput of the gradient jump penalty on the momentum equation (3 fields) on a deformed
// box of 8 x 8 x 8 elements split over the ranks, run by hand (Release), under mpiexec -n 1
// and -n 4: points per second (all ranks' points over the slowest rank's time) of one
// compute, at lx 5 and 8, and the memory the term holds. Checked before it is timed: a
// uniform velocity has no gradient jumps and gives no forcing. Target, as a ratio in the
// same run: one compute costs at most 8 times the nine derivatives (dudxyz) it makes; the
// rest is one gather-scatter and element-local passes over the padded facet arrays.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "box_coef.hpp"
#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "field/field.hpp"
#include "math/operators.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "source_terms/gradient_jump_penalty.hpp"
#include "timing.hpp"

using namespace vork;

namespace {

double slowest(double t) {
  MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return t;
}

void run(int32_t lx) {
  bench::box_coef box(8, lx, 0.1);
  dofmap_t& dof = box.dof;
  coef_t& coef = box.coef;
  vork_registry.init();
  vork_scratch_registry.init(std::nullopt, std::nullopt, &box.dof);
  const int32_t n = dof.size();
  {
    for (const char* name : {"u", "v", "w"}) vork_registry.add_field(dof, name);
    field_t& u = vork_registry.get_field_by_name("u");
    field_t& v = vork_registry.get_field_by_name("v");
    field_t& w = vork_registry.get_field_by_name("w");
    u = 1.0;
    v = -0.5;
    w = 0.25;
    field_t fx, fy, fz;
    field_list_t rhs;
    rhs.init(3);
    field_t* f[3] = {&fx, &fy, &fz};
    for (int c = 0; c < 3; ++c) {
      f[c]->init_external_dof(dof);
      rhs.assign_to_field(c, *f[c]);
    }
    gradient_jump_penalty_t gjp;
    gjp.init_from_components(coef, rhs, 0.0, 1e300, 0.8, 4.0, "fluid");
    time_state_t ts;
    gjp.compute(ts);
    double worst = 0.0;
    for (int c = 0; c < 3; ++c)
      for (int32_t i = 0; i < n; ++i) worst = std::fmax(worst, std::fabs(f[c]->x()[i]));
    MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
    if (worst > 1e-10) {
      if (pe_rank == 0) std::printf("lx %d: a uniform velocity is penalised (%g), not timed\n", lx, worst);
      return;
    }
    for (int32_t i = 0; i < n; ++i) {
      u.x()[i] = std::sin(dof.x[i]) * dof.y[i];
      v.x()[i] = dof.z[i] * dof.z[i];
      w.x()[i] = std::cos(dof.y[i] + dof.x[i]);
    }
    const double t = slowest(bench::seconds_per_call([&] { gjp.compute(ts); }));
    field_t d;
    d.init_external_dof(dof);
    const double t_deriv = slowest(bench::seconds_per_call([&] {
      for (const field_t* s : {&u, &v, &w}) {
        dudxyz_r4(d.x(), s->x(), coef.drdx.data(), coef.dsdx.data(), coef.dtdx.data(), coef);
        dudxyz_r4(d.x(), s->x(), coef.drdy.data(), coef.dsdy.data(), coef.dtdy.data(), coef);
        dudxyz_r4(d.x(), s->x(), coef.drdz.data(), coef.dsdz.data(), coef.dtdz.data(), coef);
      }
    }));
    double points = n;
    MPI_Allreduce(MPI_IN_PLACE, &points, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
    const double padded = 14.0 * gjp.n_large * 8.0, volume = 4.0 * n * 8.0;
    if (pe_rank == 0)
      std::printf(
          "lx %2d: %.3e points/s; %.2f times the nine derivatives (target <= 8); memory per "
          "rank %.1f MiB (14 padded arrays of (lx+2)^3 per element %.1f MiB, 4 volume arrays "
          "%.1f MiB)\n",
          lx, points / t, t / t_deriv, (padded + volume) / 1048576.0, padded / 1048576.0,
          volume / 1048576.0);
  }
  vork_scratch_registry.free();
  vork_registry.free();
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  for (const int32_t lx : {5, 8}) run(lx);
  comm_free();
  MPI_Finalize();
  return 0;
}
