// Time per particle step of the tracker, run by hand (Release) on four ranks:
// mpiexec -n 4 build/bench/bench_particles_step. Tracers in a uniform flow on a box of 8^3
// elements at lx 6; rank 0 seeds 10^3 to 10^6 particles, the set-up migration spreads them.
// Each step: the advance, then the migration and the sampling of the three velocity
// components. Printed per particle count: seconds per step (slowest rank) and its split into
// advance, search (a point search alone on the same positions), exchange (the migration
// minus its search) and evaluation, as fractions of the step.
#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "box_coef.hpp"
#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "field/field.hpp"
#include "lpt/lpt.hpp"

using namespace vork;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double max_over_ranks(double t) {
  double m = 0.0;
  MPI_Allreduce(&t, &m, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  {
    const int32_t ne = 8;
    bench::box_coef box(ne, 6);
    field_t u, v, w;
    for (field_t* f : {&u, &v, &w}) f->init_external_dof(box.dof);
    u = 0.3;
    v = 0.2;
    w = 0.1;
    if (pe_rank == 0)
      std::printf("%10s %12s %9s %9s %9s %9s\n", "particles", "s/step", "advance", "search",
                  "exchange", "evaluate");
    for (int32_t np : {1000, 10000, 100000, 1000000}) {
      lpt_t lpt;
      lpt.msh = &box.msh;
      lpt.dof = &box.dof;
      lpt.coef = &box.coef;
      lpt.u_field = &u;
      lpt.v_field = &v;
      lpt.w_field = &w;
      lpt.time_order = 3;
      lpt.nlag = 2;
      lpt.migrate.init(LPT_MIGRATE_OWNER);
      lpt.global_interp.init_dof(box.dof);
      std::vector<double> c[3];
      if (pe_rank == 0) {
        std::mt19937_64 gen(7);
        std::uniform_real_distribution<double> in(0.01, ne - 0.01);
        for (auto& a : c) {
          a.resize(static_cast<std::size_t>(np));
          for (double& x : a) x = in(gen);
        }
      }
      lpt.particles.init(c[0], c[1], c[2], 3);
      time_state_t ts;
      lpt.migrate.migrate_particles(lpt.global_interp, lpt.periodic, false, lpt.particles);
      lpt.update_time_history(ts);
      lpt.migrate_and_sample();
      const int steps = 5;
      double t_adv = 0, t_search = 0, t_mig = 0, t_eval = 0;
      for (int s = 1; s <= steps; ++s) {
        ts.t = 0.01 * s;
        ts.tstep = s;
        MPI_Barrier(vork_comm);
        double t0 = now();
        lpt.preprocess(ts);
        t_adv += now() - t0;
        MPI_Barrier(vork_comm);
        t0 = now();
        lpt.global_interp.find_coords1d(lpt.particles.x.x(), lpt.particles.y.x(),
                                        lpt.particles.z.x(), lpt.particles.n);
        t_search += now() - t0;
        MPI_Barrier(vork_comm);
        t0 = now();
        lpt.migrate.migrate_particles(lpt.global_interp, lpt.periodic, false, lpt.particles);
        t_mig += now() - t0;
        MPI_Barrier(vork_comm);
        t0 = now();
        vector_t uf, vf, wf;
        uf.init(lpt.particles.n);
        vf.init(lpt.particles.n);
        wf.init(lpt.particles.n);
        lpt.sample_fluid_velocity(uf, vf, wf);
        lpt.particles.u = uf;
        lpt.particles.v = vf;
        lpt.particles.w = wf;
        t_eval += now() - t0;
      }
      t_adv = max_over_ranks(t_adv) / steps;
      t_search = max_over_ranks(t_search) / steps;
      t_mig = max_over_ranks(t_mig) / steps;
      t_eval = max_over_ranks(t_eval) / steps;
      const double exch = t_mig > t_search ? t_mig - t_search : 0.0;
      const double step = t_adv + t_mig + t_eval;
      if (lpt.particles.n_global != np && pe_rank == 0)
        std::fprintf(stderr, "bench_particles_step: lost particles\n");
      if (pe_rank == 0)
        std::printf("%10d %12.4e %9.3f %9.3f %9.3f %9.3f\n", np, step, t_adv / step,
                    t_search / step, exch / step, t_eval / step);
    }
  }
  comm_free();
  MPI_Finalize();
  return 0;
}
