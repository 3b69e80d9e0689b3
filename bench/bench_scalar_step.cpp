// Scalar steps per second of the Pn/Pn scalar scheme on a box of 8 x 8 x 8 elements at lx 8
// (order 7) split over the ranks, run by hand (Release) under mpiexec -n 1 and -n 4: the
// x- and x+ sides held at 0 and 1, the others without flux, advection by a uniform velocity,
// a cg/jacobi solve to 1e-8. Checked before it is timed: a uniform scalar with flux-free
// sides stays uniform. Reported beside it, as a ratio measured in the same run, the step's
// cost in Helmholtz operator applications (the solve's iterations dominate it).
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "box_coef.hpp"
#include "comm/comm.hpp"
#include "common/checkpoint.hpp"
#include "common/json_utils.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "field/field.hpp"
#include "math/ax.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "scalar/scalar_pnpn.hpp"
#include "simulation.hpp"
#include "time_schemes/time_scheme_controller.hpp"
#include "time_step_controller.hpp"
#include "timing.hpp"
#include "user_intf.hpp"

using namespace vork;

namespace {

double slowest(double t) {
  MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return t;
}

// The labeled bench box with its chain.
struct labeled_box {
  mesh_t msh;
  space_t Xh;
  dofmap_t dof;
  gs_t gs;
  coef_t coef;
  labeled_box(int32_t n, int32_t lx) {
    bench::box_options opt;
    opt.label_sides = true;
    bench::build_box(msh, n, opt);
    msh.finalize();
    Xh.init(GLL, lx, lx, lx);
    dof.init(msh, Xh);
    gs.init(dof);
    coef.init_all(gs);
  }
};

struct scalar_bench {
  labeled_box box;
  field_t rho;
  user_t user;
  chkp_t chkp;
  time_state_t time;
  time_scheme_controller_t time_scheme;
  time_step_controller_t dt_controller;
  field_series_t ulag, vlag, wlag;
  json_file numerics = json_file::parse(R"({"dealias": false, "polynomial_order": 7})");
  scalar_pnpn_t s;

  scalar_bench(const char* bcs) : box(8, 8) {
    vork_registry.init();
    vork_scratch_registry.init(std::nullopt, std::nullopt, &box.dof);
    for (const char* c : {"u", "v", "w"}) vork_registry.add_field(box.dof, c);
    vork_registry.get_field_by_name("u") = 0.5;
    rho.init_external_dof(box.dof, "rho");
    rho = 1.0;
    user_intf_init(user);
    time_scheme.init(3);
    chkp.tlag = time.tlag.data();
    chkp.dtlag = time.dtlag.data();
    json_file params = json_file::parse(R"({"name": "s", "Pe": 100.0, "solver": {"type": "cg",
        "preconditioner": {"type": "jacobi"}, "absolute_tolerance": 1e-8}})");
    params.merge_patch(json_file::parse(bcs));
    params_ = params;
    s.init(box.msh, box.coef, box.gs, params_, numerics, user, chkp, ulag, vlag, wlag,
           time_scheme, rho);
    time.dt = 1e-3;
  }
  ~scalar_bench() {
    s.free();
    vork_scratch_registry.free();
    vork_registry.free();
  }
  int32_t step() {
    simulation_advance_time(time, &time_scheme);
    ksp_monitor_t r;
    s.step(time, time_scheme, dt_controller, r);
    return r.iter;
  }
  json_file params_;
};

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  {
    scalar_bench check(R"({"boundary_conditions": [
        {"type": "neumann", "flux": 0.0, "zone_indices": [1, 2, 3, 4, 5, 6]}]})");
    *check.s.s = 0.7;
    check.s.slag.set(*check.s.s);
    for (int k = 0; k < 3; ++k) check.step();
    double err = 0.0;
    for (int32_t i = 0; i < check.s.s->size(); ++i)
      err = std::max(err, std::abs(check.s.s->x()[i] - 0.7));
    MPI_Allreduce(MPI_IN_PLACE, &err, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
    if (err > 1e-10) {
      if (pe_rank == 0) std::printf("check failed: a uniform scalar changed by %.3e\n", err);
      MPI_Abort(vork_comm, 1);
    }
  }
  scalar_bench b(R"({"boundary_conditions": [
      {"type": "dirichlet", "value": 0.0, "zone_indices": [1]},
      {"type": "dirichlet", "value": 1.0, "zone_indices": [2]},
      {"type": "neumann", "flux": 0.0, "zone_indices": [3, 4, 5, 6]}]})");
  for (int k = 0; k < 3; ++k) b.step();  // past the start-up orders
  int32_t iters = 0;
  const double t_step = slowest(bench::seconds_per_call([&] { iters = b.step(); }));
  std::unique_ptr<ax_t> ax;
  ax_helm_factory(ax, false);
  field_t out;
  out.init_external_dof(b.box.dof);
  const double t_ax = slowest(bench::seconds_per_call(
      [&] { ax->compute(out.x(), b.s.s->x(), b.box.coef, b.box.msh, b.box.Xh); }));
  if (pe_rank == 0)
    std::printf("ranks %d  lx 8  8^3 elements: %.2f scalar steps/s (%d iterations), "
                "one step = %.1f operator applications\n",
                pe_size, 1.0 / t_step, iters, t_step / t_ax);
  comm_free();
  MPI_Finalize();
  return 0;
}
