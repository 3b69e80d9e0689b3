// The moving mesh on a 16^3 box (lx 4): cheap-distance passes and Laplace iterations of each
// body's base shape, then the cost per point of one step of the mesh motion (advance_mesh +
// update_mesh_velocity, a translating and turning body) against the single-core triad.
// Two bodies: "a" on the x- side, "b" on the x+ side; the other sides are fixed walls. Run
// by hand from a scratch directory (the base shapes are written there):
//   build/bench/bench_ale [elements per side, default 16]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ale/ale_manager.hpp"
#include "ale/bcknd/cpu/ale_routines_cpu.hpp"
#include "box_coef.hpp"
#include "comm/comm.hpp"
#include "common/checkpoint.hpp"
#include "common/time_state.hpp"
#include "registries/registry.hpp"
#include "timing.hpp"
#include "user_intf.hpp"

int main(int argc, char** argv) {
  using namespace vork;
  comm_init();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int32_t ne = argc > 1 ? std::atoi(argv[1]) : 16;
  vork_registry.init();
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
  comm_free();
  return 0;
}
