// Throughput of the per-step fluid terms on a deformed box of 8 x 8 x 8 elements split over
// the ranks, run by hand (Release), under mpiexec -n 1 and -n 4: points per second (all
// ranks' points over the slowest rank's time) of the plain pressure residual (two curls,
// three weak derivatives, one operator, one gather-scatter), the plain velocity residual
// (three operator applications and a gradient) and the plain advection term (three
// convective terms), at lx 6 and 8. Each is checked before it is timed (zero inputs give zero
// residuals; a uniform velocity convects nothing of itself). Target, as a ratio in the same
// run: the velocity residual costs at most 2 times the three operator applications it makes.
// It moves about 1.8 times their arrays: besides them the h1 and h2 fill (2 arrays), the
// gradient (pressure, nine metric arrays, three results) and the final pass (nine read, three
// written), so a ratio near 1.8 is the bandwidth bound, not a slow kernel.
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "bc/facet_normal.hpp"
#include "comm/comm.hpp"
#include "common/log.hpp"
#include "field/field.hpp"
#include "fluid/bcknd/advection/adv_no_dealias.hpp"
#include "fluid/bcknd/cpu/pnpn_res_cpu.hpp"
#include "fluid_box.hpp"
#include "gs/gather_scatter.hpp"
#include "math/ax.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "timing.hpp"

using namespace vork;

namespace {

double slowest(double t) {
  MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return t;
}

double global_points(int32_t n) {
  double g = n;
  MPI_Allreduce(MPI_IN_PLACE, &g, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  return g;
}

bool all_ok(bool ok) {
  int v = ok ? 1 : 0;
  MPI_Allreduce(MPI_IN_PLACE, &v, 1, MPI_INT, MPI_MIN, vork_comm);
  return v == 1;
}

void run(int32_t lx) {
  bench::fluid_box box(lx);
  mesh_t& msh = box.msh;
  space_t& Xh = box.Xh;
  dofmap_t& dof = box.dof;
  gs_t& gs = box.gs;
  coef_t& coef = box.coef;
  const int32_t n = box.n;
  field_t p, p_res, u, v, w, ue, ve, we, fx, fy, fz, ur, vr, wr, mu, rho;
  for (field_t* f :
       {&p, &p_res, &u, &v, &w, &ue, &ve, &we, &fx, &fy, &fz, &ur, &vr, &wr, &mu, &rho})
    f->init_external_dof(dof);
  mu = 0.01;
  rho = 1.0;
  facet_normal_t dir, sym;
  dir.init_from_components(coef);
  sym.init_from_components(coef);
  dir.finalize();
  sym.finalize();
  std::unique_ptr<ax_t> Ax;
  ax_helm_factory(Ax, false);
  const pnpn_prs_res_cpu_t prs;
  const pnpn_vel_res_cpu_t vel;
  adv_no_dealias_t adv;

  auto pressure = [&] {
    prs.compute(p, p_res, u, v, w, ue, ve, we, fx, fy, fz, coef, gs, dir, sym, *Ax, 1.5, 0.01, &mu,
                &rho);
  };
  auto velocity = [&] {
    vel.compute(*Ax, u, v, w, ur, vr, wr, p, fx, fy, fz, coef, msh, Xh, &mu, &rho, 1.5, 0.01, n);
  };
  auto advection = [&] { adv.compute(u, v, w, fx, fy, fz, Xh, coef, n); };
  auto three_ax = [&] {
    Ax->compute(ur.x(), u.x(), coef, msh, Xh);
    Ax->compute(vr.x(), v.x(), coef, msh, Xh);
    Ax->compute(wr.x(), w.x(), coef, msh, Xh);
  };

  // Checks: zero inputs give zero residuals; (1, 0, 0) leaves the right-hand side as is.
  pressure();
  velocity();
  bool ok = true;
  for (int32_t i = 0; i < n; ++i)
    ok = ok && p_res.x()[i] == 0.0 && ur.x()[i] == 0.0 && vr.x()[i] == 0.0 && wr.x()[i] == 0.0;
  u = 1.0;
  fx = 2.0;
  advection();
  for (int32_t i = 0; i < n; ++i) ok = ok && std::abs(fx.x()[i] - 2.0) < 1e-10;
  if (!all_ok(ok)) {
    if (pe_rank == 0) std::printf("lx %d: check FAILED\n", lx);
    return;
  }
  for (field_t* f : {&p, &u, &v, &w, &ue, &ve, &we, &fx, &fy, &fz})
    for (int32_t i = 0; i < n; ++i) f->x()[i] = std::sin(0.001 * i + dof.x[i]);

  const double pts = global_points(n);
  const double tp = slowest(bench::seconds_per_call(pressure));
  const double tv = slowest(bench::seconds_per_call(velocity));
  const double ta = slowest(bench::seconds_per_call(advection));
  const double tax = slowest(bench::seconds_per_call(three_ax));
  if (pe_rank == 0) {
    std::printf("lx %2d, %d ranks, %.0f points:\n", lx, pe_size, pts);
    std::printf("  pressure residual  %10.3e points/s\n", pts / tp);
    std::printf("  velocity residual  %10.3e points/s\n", pts / tv);
    std::printf("  plain advection    %10.3e points/s\n", pts / ta);
    std::printf("  velocity residual / three operator calls: %.2f (target <= 2: %s)\n", tv / tax,
                tv / tax <= 2.0 ? "met" : "NOT met");
  }
  dir.free();
  sym.free();
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  for (int32_t lx : {6, 8}) run(lx);
  comm_free();
  MPI_Finalize();
  return 0;
}
