// Throughput of the compressible right-hand side on a deformed box of 8 x 8 x 8 elements
// split over the ranks, run by hand (Release), under mpiexec -n 1 and -n 4: right-hand-side
// evaluations per second times points (all ranks' points over the slowest rank's time) at
// lx 6 and 8, Euler and artificial diffusion alone and with stress and heat conduction, and
// one classical fourth-order step. Stated as a ratio to the single-core triad measured in
// the same run (triad elements a = b + s c per second): the figure is point-evaluations per
// triad element. Checked before it is timed: a uniform state gives a zero right-hand side.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "bc/bc_list.hpp"
#include "box_coef.hpp"
#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "field/field.hpp"
#include "fluid/compressible_res_fctry.hpp"
#include "math/ax.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "time_schemes/runge_kutta_time_scheme.hpp"
#include "timing.hpp"

using namespace vork;

namespace {

double slowest(double t) {
  MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return t;
}

void run(int32_t lx, double triad_points) {
  bench::box_coef box(8, lx, 0.1);
  dofmap_t& dof = box.dof;
  vork_registry.init();
  vork_scratch_registry.init(std::nullopt, std::nullopt, &dof);
  const int32_t n = dof.size();
  {
    field_t f[13], r[5];
    for (field_t& g : f) g.init_external_dof(dof);
    for (field_t& g : r) g.init_external_dof(dof);
    field_t &rho = f[0], &mx = f[1], &my = f[2], &mz = f[3], &E = f[4], &p = f[5], &u = f[6],
            &v = f[7], &w = f[8], &h = f[9], &visc = f[10], &mu = f[11], &kappa = f[12];
    std::unique_ptr<ax_t> ax, ax_full;
    ax_helm_factory(ax, false);
    ax_helm_factory(ax_full, true);
    std::unique_ptr<compressible_rhs_t> rhs;
    compressible_rhs_factory(rhs, 1.4);
    bc_list_t bcs;
    bcs.init();
    runge_kutta_time_scheme_t rk;
    rk.init(4);
    time_state_t ts;
    auto state = [&](bool uniform) {
      for (int32_t i = 0; i < n; ++i) {
        const double x = dof.x[i], y = dof.y[i], z = dof.z[i];
        const double s = uniform ? 0.0 : 0.1 * std::sin(x + 0.5 * y - z);
        rho.x()[i] = 1.0 + s;
        u.x()[i] = 0.3 + s;
        v.x()[i] = -0.2;
        w.x()[i] = 0.1 * (1.0 + s);
        p.x()[i] = 1.0 + 0.5 * s;
        mx.x()[i] = rho.x()[i] * u.x()[i];
        my.x()[i] = rho.x()[i] * v.x()[i];
        mz.x()[i] = rho.x()[i] * w.x()[i];
        E.x()[i] = p.x()[i] / 0.4 + 0.5 * rho.x()[i] * (u.x()[i] * u.x()[i] + 0.04 +
                                                          w.x()[i] * w.x()[i]);
      }
    };
    auto evaluate = [&] {
      rhs->evaluate_rhs(r[0], r[1], r[2], r[3], r[4], rho, mx, my, mz, E, p, u, v, w, *ax,
                        *ax_full, box.coef, box.gs, h, visc, mu, kappa);
    };
    auto step = [&] {
      rhs->advance_primitive_variables(rho, mx, my, mz, E, p, u, v, w, *ax, *ax_full, box.coef,
                                       box.gs, h, visc, mu, kappa, bcs, ts, rk, 1e-6);
    };
    h = 0.1;
    visc = 0.01;
    mu = 1e-3;
    kappa = 1e-3;
    state(true);
    step();  // the switches on, the pool grown
    evaluate();
    double worst = 0.0;
    for (const field_t& g : r)
      for (int32_t i = 0; i < n; ++i) worst = std::fmax(worst, std::fabs(g.x()[i]));
    MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
    if (worst > 1e-10) {
      if (pe_rank == 0) std::printf("lx %d: a uniform state moves (%g), not timed\n", lx, worst);
    } else {
      state(false);
      double points = n;
      MPI_Allreduce(MPI_IN_PLACE, &points, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
      const double t_full = slowest(bench::seconds_per_call(evaluate));
      // Steps of 1e-6 barely move the state: no reset needed between calls.
      const double t_step = slowest(bench::seconds_per_call(step));
      mu = 0.0;
      kappa = 0.0;
      step();  // the switches off
      const double t_euler = slowest(bench::seconds_per_call(evaluate));
      if (pe_rank == 0)
        std::printf(
            "lx %d, %.0f points: Euler + artificial diffusion %.3e point-evaluations/s "
            "(%.4f per triad element); with stress and heat %.3e (%.4f); RK4 step %.3e "
            "point-steps/s (%.4f)\n",
            lx, points, points / t_euler, points / t_euler / triad_points, points / t_full,
            points / t_full / triad_points, points / t_step,
            points / t_step / triad_points);
    }
  }
  vork_scratch_registry.free();
  vork_registry.free();
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  const double triad_points = bench::triad_bandwidth() / 24.0;
  if (pe_rank == 0) std::printf("triad: %.3e elements/s\n", triad_points);
  for (const int32_t lx : {6, 8}) run(lx, triad_points);
  comm_free();
  MPI_Finalize();
  return 0;
}
