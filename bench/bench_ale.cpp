// The moving mesh on a 16^3 box (lx 4): cheap-distance passes and Laplace iterations of each
// body's base shape, then the cost per point of one step of the mesh motion (advance_mesh +
// update_mesh_velocity, a translating and turning body) against the single-core triad.
// Two bodies: "a" on the x- side, "b" on the x+ side; the other sides are fixed walls.
// Then, in the same run, the shipped piston example: the mean fluid step against the metric
// recomputation that a moving mesh adds to each step (geometric factors, advection metrics,
// both sets of facet normals), checked first against the piston's known mesh motion. Run by
// hand from the source tree (nothing is written):
//   build/bench/bench_ale [elements per side, default 16] [piston directory, default
//                         examples/piston]
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ale/ale_manager.hpp"
#include "ale/bcknd/cpu/ale_routines_cpu.hpp"
#include "box_coef.hpp"
#include "case.hpp"
#include "case_steps.hpp"
#include "comm/comm.hpp"
#include "common/vork.hpp"
#include "fluid/fluid_pnpn.hpp"
#include "simulation_components/simcomp_executor.hpp"
#include "common/checkpoint.hpp"
#include "common/time_state.hpp"
#include "registries/registry.hpp"
#include "timing.hpp"
#include "user_intf.hpp"

namespace {

using namespace vork;

constexpr int piston_steps = 40;
constexpr int piston_warm_up = 5;

// The piston without files: the benchmark settings, no base-shape file.
void piston_settings(json_file& params) {
  bench::case_settings(params);
  params["case"]["fluid"]["ale"]["solver"]["output_base_shape"] = false;
}

// The piston's steps, checked against its mesh motion (y = y_ref + phi 0.05 sin(2 pi t), phi
// = 1 - y_ref on the unit height), then the mean step against the metric recomputation.
int piston(const std::string& dir) {
  if (::chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "bench_ale: no piston directory %s\n", dir.c_str());
    return 2;
  }
  case_t c;
  c.user.startup = piston_settings;
  bench::case_steps = piston_steps;
  case_init_from_file(c, "case.json");
  vork_simcomps.init(c);
  auto& f = dynamic_cast<fluid_pnpn_t&>(*c.fluid);
  const std::vector<double> wall = bench::run_case_steps(c, [](int) {});
  const ale_manager_t& ale = f.ale;
  const dofmap_t& dof = f.dofmap;
  const double shift = 0.05 * std::sin(2.0 * 3.141592653589793 * c.time.t);
  double err = 0.0;
  for (int32_t i = 0; i < dof.size(); ++i)
    err = std::max(err, std::abs(dof.y[i] - (ale.y_ref.x()[i] + (1.0 - ale.y_ref.x()[i]) * shift)));
  MPI_Allreduce(MPI_IN_PLACE, &err, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  if (err > 1e-5) {
    if (pe_rank == 0) std::printf("piston: the mesh left its known motion by %g\n", err);
    case_free(c);
    return 1;
  }
  double step = 0.0;
  for (int s = piston_warm_up; s < piston_steps; ++s) step += wall[static_cast<size_t>(s)];
  step /= piston_steps - piston_warm_up;
  const double metrics = bench::seconds_per_call([&] {
    f.coef.recompute_metrics();
    f.advection->recompute_metrics(f.coef, true);
    f.vel_dirichlet_normals.update();
    f.symmetry_normals.update();
  });
  if (pe_rank == 0)
    std::printf("piston: %d steps (first %d dropped) on %d ranks: fluid step %.6e s, metric "
                "recomputation %.6e s per step, %.1f%% of the step\n",
                piston_steps, piston_warm_up, static_cast<int>(pe_size), step, metrics,
                100.0 * metrics / step);
  case_free(c);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vork_init();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int32_t ne = argc > 1 ? std::atoi(argv[1]) : 16;
  const std::string piston_dir = argc > 2 ? argv[2] : "examples/piston";
  {
    bench::box_coef box(ne, 4, bench::box_options{.label_sides = true});
    const int32_t n = box.dof.size();
    json_file params = json_file::parse(R"({"case": {"fluid": {
      "boundary_conditions": [
        {"type": "no_slip", "zone_indices": [1, 2], "moving": true},
        {"type": "no_slip", "zone_indices": [3, 4, 5, 6]}],
      "ale": {"enabled": true, "solver": {"output_base_shape": false}, "bodies": [
        {"name": "a", "zone_indices": [1],
         "oscillation": {"amplitude": [0.0, 0.1, 0.0], "frequency": [0.0, 2.0, 0.0]},
         "rotation": {"type": "harmonic", "amplitude_deg": [0.0, 0.0, 5.0],
                      "frequency": [0.0, 0.0, 1.0]}, "pivot": {"value": [0.0, 8.0, 8.0]},
         "stiff_geom": {"type": "cheap_dist", "gain": 4.0, "decay_profile": "gaussian",
                        "stiff_dist": 2.0}},
        {"name": "b", "zone_indices": [2],
         "stiff_geom": {"type": "cheap_dist", "gain": 4.0, "decay_profile": "tanh",
                        "stiff_dist": 2.0}}]}}}})");
    user_t user;
    user_intf_init(user);
    chkp_t chkp;
    ale_manager_t ale;
    ale.init(box.coef, params, user, chkp);

    std::vector<double> d(n);
    for (int32_t b = 0; b < ale.config.nbodies; ++b) {
      const int32_t passes =
          compute_cheap_dist_v2_cpu(d.data(), box.coef, box.msh, ale.config.bodies[b].zone_indices);
      if (pe_rank == 0)
        std::printf("body %s: cheap distance %d passes, Laplace %d iterations\n",
                    ale.config.bodies[b].name.c_str(), passes, ale.base_shape_iters[b]);
    }

    // Check before timing: one step moves the mesh by dt * wm.
    time_state_t t;
    t.dt = t.dtlag[0] = t.dtlag[1] = 1e-3;
    t.tstep = 1;
    t.t = 1e-3;
    const std::vector<double> y0 = box.dof.y;
    const std::vector<double> wm(ale.wm_y->x(), ale.wm_y->x() + n);
    ale.advance_mesh(box.coef, t, 1);
    double err = 0.0;
    for (int32_t i = 0; i < n; ++i) err = std::max(err, std::abs(box.dof.y[i] - (y0[i] + wm[i] * 1e-3)));
    if (err != 0.0) {
      std::printf("advance_mesh check failed: %g\n", err);
      vork_finalize();
      return 1;
    }
    t.tstep = 2;
    const double s = bench::seconds_per_call([&] {
      ale.advance_mesh(box.coef, t, 2);
      ale.update_mesh_velocity(box.coef, t);
    });
    const double triad_ns = 3.0 * 8.0 / bench::triad_bandwidth() * 1e9;  // ns per triad point
    if (pe_rank == 0)
      std::printf("mesh step: %.3f ns per point, triad %.3f ns per point, ratio %.2f (%d points)\n",
                  s / n * 1e9, triad_ns, s / n * 1e9 / triad_ns, n);
  }
  // The box's mesh velocity stays registered: the piston registers its own.
  vork_registry.init();
  const int rc = piston(piston_dir);
  vork_finalize();
  return rc;
}
