// Throughput of the per-step fluid terms on a deformed box of 8 x 8 x 8 elements split over
// the ranks, run by hand (Release), under mpiexec -n 1 and -n 4: points per second (all
// ranks' points over the slowest rank's time) of the plain pressure residual (two curls,
// three weak derivatives, one operator, one gather-scatter), the plain velocity residual
// (three operator applications and a gradient) and the plain advection term (three
// convective terms), at lx 6 and 8, and beside them the vector-machine (SX) pressure,
// velocity and scalar residuals against their CPU twins (ratio SX / CPU of points per second;
// no figure is a target). Each is checked before it is timed (zero inputs give zero
// residuals; the SX velocity and scalar residuals give the CPU bits and the SX pressure
// residual the CPU values to 1e-12 relative; a uniform velocity convects nothing of itself).
// Target, as a ratio in the same run: the velocity residual costs at most 2 times the three
// operator applications it makes.
// It moves about 1.8 times their arrays: besides them the h1 and h2 fill (2 arrays), the
// gradient (pressure, nine metric arrays, three results) and the final pass (nine read, three
// written), so a ratio near 1.8 is the bandwidth bound, not a slow kernel.
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bc/facet_normal.hpp"
#include "comm/comm.hpp"
#include "common/log.hpp"
#include "field/field.hpp"
#include "fluid/bcknd/advection/adv_no_dealias.hpp"
#include "fluid/bcknd/cpu/pnpn_res_cpu.hpp"
#include "fluid/bcknd/sx/pnpn_res_sx.hpp"
#include "fluid_box.hpp"
#include "gs/gather_scatter.hpp"
#include "math/ax.hpp"
#include "registries/scratch_registry.hpp"
#include "scalar/bcknd/sx/scalar_residual_sx.hpp"
#include "scalar/scalar_residual.hpp"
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

// The SX twin against the CPU residual on the current inputs: equal within tol times the
// largest CPU value, over all ranks. Inputs here are non-zero and not uniform.
template <class F>
bool twins_agree(const F& cpu, const F& sx, const field_t& out, double tol, const dofmap_t& dof) {
  const int32_t n = dof.size();
  cpu();
  std::vector<double> want(out.x(), out.x() + n);
  sx();
  double big = 0.0, diff = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    big = std::max(big, std::abs(want[i]));
    diff = std::max(diff, std::abs(out.x()[i] - want[i]));
  }
  double g[2] = {big, diff};
  MPI_Allreduce(MPI_IN_PLACE, g, 2, MPI_DOUBLE, MPI_MAX, vork_comm);
  return g[1] <= tol * g[0];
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
  const scalar_residual_cpu_t sca;
  const pnpn_prs_res_sx_t prs_sx;
  const pnpn_vel_res_sx_t vel_sx;
  const scalar_residual_sx_t sca_sx;
  adv_no_dealias_t adv;

  auto pressure_of = [&](const pnpn_prs_res_t& res) {
    return [&, r = &res] {
      r->compute(p, p_res, u, v, w, ue, ve, we, fx, fy, fz, coef, gs, dir, sym, *Ax, 1.5, 0.01,
                &mu, &rho);
    };
  };
  auto velocity_of = [&](const pnpn_vel_res_t& res) {
    return [&, r = &res] {
      r->compute(*Ax, u, v, w, ur, vr, wr, p, fx, fy, fz, coef, msh, Xh, &mu, &rho, 1.5, 0.01, n);
    };
  };
  // The scalar: s = u, its residual into ur, conductivity mu.
  auto scalar_of = [&](const scalar_residual_t& res) {
    return [&, r = &res] { r->compute(*Ax, u, ur, fx, coef, msh, Xh, mu, 1.0, 1.5, 0.01, n); };
  };
  const auto pressure = pressure_of(prs), pressure_sx = pressure_of(prs_sx);
  const auto velocity = velocity_of(vel), velocity_sx = velocity_of(vel_sx);
  const auto scalar = scalar_of(sca), scalar_sx = scalar_of(sca_sx);
  auto advection = [&] { adv.compute(u, v, w, fx, fy, fz, Xh, coef, n); };
  auto three_ax = [&] {
    Ax->compute(ur.x(), u.x(), coef, msh, Xh);
    Ax->compute(vr.x(), v.x(), coef, msh, Xh);
    Ax->compute(wr.x(), w.x(), coef, msh, Xh);
  };

  // Checks: zero inputs give zero residuals; (1, 0, 0) leaves the right-hand side as is.
  bool ok = true;
  for (const auto* f : {&pressure, &pressure_sx}) {
    (*f)();
    for (int32_t i = 0; i < n; ++i) ok = ok && p_res.x()[i] == 0.0;
  }
  for (const auto* f : {&velocity, &velocity_sx}) {
    (*f)();
    for (int32_t i = 0; i < n; ++i)
      ok = ok && ur.x()[i] == 0.0 && vr.x()[i] == 0.0 && wr.x()[i] == 0.0;
  }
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
  if (!(twins_agree(pressure, pressure_sx, p_res, 1e-12, dof) &&
        twins_agree(velocity, velocity_sx, wr, 0.0, dof) &&
        twins_agree(scalar, scalar_sx, ur, 0.0, dof))) {
    if (pe_rank == 0) std::printf("lx %d: SX twin check FAILED\n", lx);
    return;
  }

  const double pts = global_points(n);
  const double tp = slowest(bench::seconds_per_call(pressure));
  const double tv = slowest(bench::seconds_per_call(velocity));
  const double ts = slowest(bench::seconds_per_call(scalar));
  const double tp_sx = slowest(bench::seconds_per_call(pressure_sx));
  const double tv_sx = slowest(bench::seconds_per_call(velocity_sx));
  const double ts_sx = slowest(bench::seconds_per_call(scalar_sx));
  const double ta = slowest(bench::seconds_per_call(advection));
  const double tax = slowest(bench::seconds_per_call(three_ax));
  if (pe_rank == 0) {
    std::printf("lx %2d, %d ranks, %.0f points:\n", lx, pe_size, pts);
    std::printf("  pressure residual  %10.3e points/s\n", pts / tp);
    std::printf("  velocity residual  %10.3e points/s\n", pts / tv);
    std::printf("  plain advection    %10.3e points/s\n", pts / ta);
    std::printf("  SX / CPU, points/s:\n");
    const struct {
      const char* name;
      double cpu, sx;
    } pairs[] = {{"pressure", tp, tp_sx}, {"velocity", tv, tv_sx}, {"scalar  ", ts, ts_sx}};
    for (const auto& q : pairs)
      std::printf("    %s residual  %10.3e / %10.3e  (%.2f)\n", q.name, pts / q.sx, pts / q.cpu,
                  q.cpu / q.sx);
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
