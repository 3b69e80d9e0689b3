// The Taylor-Green example for N steps (default 50): mean wall time per step and nanoseconds
// per point and step over all ranks' points, the first 5 steps dropped.
//   mpiexec -n 4 build/bench/taylor_green [N] [example directory, default examples/taylor_green]
// The case runs in its own directory with outputs off; its log goes to standard output as usual.
#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "common/vork.hpp"
#include "simulation.hpp"
#include "time_step_controller.hpp"

namespace {

int steps = 50;
constexpr int warm_up = 5;

// No field files, no final outputs; the end time half a step before the last step, so the run
// counts as finished and leaves no job-limit checkpoint.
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
  const std::string dir = argc > 2 ? argv[2] : "examples/taylor_green";
  if (steps <= warm_up || ::chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "usage: taylor_green [N > %d] [example directory]\n", warm_up);
    return 2;
  }
  vork::case_t c;
  c.user.startup = bench_settings;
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
  vork::simulation_finalize(c);

  double sum = 0.0;
  for (int s = warm_up; s < steps; ++s) sum += wall[static_cast<size_t>(s)];
  const double mean = sum / (steps - warm_up);
  const double lx = c.fluid->space.lx;
  const double points = static_cast<double>(c.mesh.glb_nelv) * lx * lx * lx;
  if (vork::pe_rank == 0)
    std::printf("taylor_green: %d steps (first %d dropped), %.0f points on %d ranks: %.6e s per "
                "step, %.3f ns per point-step\n",
                steps, warm_up, points, static_cast<int>(vork::pe_size), mean,
                mean / points * 1e9);
  vork::vork_finalize(c);
  return 0;
}
