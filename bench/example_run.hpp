#pragma once
// Timing a shipped example case step by step: the command line ([N] [example directory]),
// the case settings of a timed run (no outputs, the end half a step past the last step) and
// the timed loop, whose first steps are dropped.
#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "simulation.hpp"
#include "time_step_controller.hpp"

namespace vork::bench {

inline int example_steps = 50;
inline constexpr int example_warm_up = 5;

/// No field files, no final outputs; the end time half a step before the last step, so the
/// run counts as finished and leaves no job-limit checkpoint. A startup hook.
inline void example_settings(json_file& params) {
  json_file& c = params["case"];
  const double dt = c["time"]["timestep"].get<double>();
  const double t0 = c["time"].value("start_time", 0.0);
  c["time"]["end_time"] = t0 + dt * (example_steps - 0.5);
  c["fluid"]["output_control"] = "never";
  c["output_checkpoints"] = false;
  c["output_at_end"] = false;
  c.erase("output_directory");
}

/// Reads [N] (else `steps`) and changes into [directory] (else `dir`); false after the usage
/// line of `program`.
inline bool example_args(int argc, char** argv, const char* program, int steps,
                         const char* dir) {
  example_steps = argc > 1 ? std::atoi(argv[1]) : steps;
  const std::string d = argc > 2 ? argv[2] : dir;
  if (example_steps <= example_warm_up || ::chdir(d.c_str()) != 0) {
    std::fprintf(stderr, "usage: %s [N > %d] [example directory]\n", program, example_warm_up);
    return false;
  }
  return true;
}

/// The example's steps after vork_init, each between barriers: the mean wall time of the
/// steps after the warm-up. The simulation is left initialised for the caller to finalize.
inline double time_example_steps(case_t& c) {
  json_file time_params;
  json_get_subdict(c.params, "case.time", time_params);
  time_step_controller_t dt_controller;
  dt_controller.init(time_params);
  c.time.reset();
  simulation_init(c, dt_controller);
  std::vector<double> wall;
  for (int s = 0; s < example_steps; ++s) {
    MPI_Barrier(vork_comm);
    const double w0 = MPI_Wtime();
    simulation_step(c, dt_controller);
    MPI_Barrier(vork_comm);
    wall.push_back(MPI_Wtime() - w0);
  }
  double sum = 0.0;
  for (int s = example_warm_up; s < example_steps; ++s) sum += wall[static_cast<size_t>(s)];
  return sum / (example_steps - example_warm_up);
}

/// The line of the figures on rank 0: steps, points, ranks, s per step, ns per point-step.
inline void print_example(const char* name, const case_t& c, double mean) {
  const double lx = c.fluid->space.lx;
  const double points = static_cast<double>(c.mesh.glb_nelv) * lx * lx * lx;
  if (pe_rank == 0)
    std::printf("%s: %d steps (first %d dropped), %.0f points on %d ranks: %.6e s per step, "
                "%.3f ns per point-step\n",
                name, example_steps, example_warm_up, points, static_cast<int>(pe_size), mean,
                mean / points * 1e9);
}

}  // namespace vork::bench
