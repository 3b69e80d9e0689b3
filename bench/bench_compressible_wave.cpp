// The compressible wave example for N steps (default 40): mean wall time per step and
// nanoseconds per point and step over all ranks' points, the first 5 steps dropped. Run it
// under mpiexec -n 1 and -n N: the ratio of the two figures is the parallel efficiency.
//   mpiexec -n 4 build/bench/bench_compressible_wave [N] [example directory,
//                                                     default examples/compressible_wave]
// Checked before the figure is printed: the uniform flow and pressure stay uniform.
#include <mpi.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../examples/compressible_wave/density_wave.hpp"
#include "case.hpp"
#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "common/vork.hpp"
#include "simulation.hpp"
#include "time_step_controller.hpp"

namespace {

int steps = 40;
constexpr int warm_up = 5;

// No field files, no final outputs; the end time half a step before the last step.
void bench_settings(vork::json_file& params) {
  vork::json_file& c = params["case"];
  const double dt = c["time"]["timestep"].get<double>();
  const double t0 = c["time"].value("start_time", 0.0);
  c["time"]["end_time"] = t0 + dt * (steps - 0.5);
  c["fluid"]["output_control"] = "never";
  c["output_checkpoints"] = false;
  c["output_at_end"] = false;
  c.erase("output_directory");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) steps = std::atoi(argv[1]);
  const std::string dir = argc > 2 ? argv[2] : "examples/compressible_wave";
  if (steps <= warm_up || ::chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "usage: bench_compressible_wave [N > %d] [example directory]\n",
                 warm_up);
    return 2;
  }
  vork::case_t c;
  c.user.startup = bench_settings;
  c.user.initial_conditions = compressible_wave::density_wave;
  vork::vork_init(c, "case.json");

  vork::json_file time_params;
  vork::json_get_subdict(c.params, "case.time", time_params);
  vork::time_step_controller_t dt_controller;
  dt_controller.init(time_params);
  c.time.reset();
  vork::simulation_init(c, dt_controller);
  std::vector<double> wall;
  for (int s = 0; s < steps; ++s) {
    MPI_Barrier(vork::vork_comm);
    const double w0 = MPI_Wtime();
    vork::simulation_step(c, dt_controller);
    MPI_Barrier(vork::vork_comm);
    wall.push_back(MPI_Wtime() - w0);
  }
  double worst = 0.0;
  const vork::field_t& p = *c.fluid->p;
  for (int32_t i = 0; i < p.size(); ++i) worst = std::fmax(worst, std::fabs(p.x()[i] - 1.0));
  MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, vork::vork_comm);
  vork::simulation_finalize(c);

  double sum = 0.0;
  for (int s = warm_up; s < steps; ++s) sum += wall[static_cast<size_t>(s)];
  const double mean = sum / (steps - warm_up);
  const double lx = c.fluid->space.lx;
  const double points = static_cast<double>(c.mesh.glb_nelv) * lx * lx * lx;
  if (vork::pe_rank == 0) {
    if (!(worst <= 1e-10))
      std::printf("compressible_wave: the pressure left 1 by %g, no figure\n", worst);
    else
      std::printf("compressible_wave: %d steps (first %d dropped), %.0f points on %d ranks: "
                  "%.6e s per step, %.3f ns per point-step\n",
                  steps, warm_up, points, static_cast<int>(vork::pe_size), mean,
                  mean / points * 1e9);
  }
  vork::vork_finalize(c);
  return 0;
}
