#pragma once
// The time loop of the case benchmarks: a case read from its file runs a fixed number of
// steps with outputs off, each step timed between two barriers.
#include <mpi.h>

#include <vector>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "simulation.hpp"
#include "time_step_controller.hpp"

namespace vork::bench {

/// Steps of the run; set before vork_init, read by case_settings.
inline int case_steps = 50;

/// Start-up hook: no field files, no final outputs; the end time half a step before the last
/// step, so the run counts as finished and leaves no job-limit checkpoint.
inline void case_settings(json_file& params) {
  json_file& c = params["case"];
  const double dt = c["time"]["timestep"].get<double>();
  const double t0 = c["time"].value("start_time", 0.0);
  c["time"]["end_time"] = t0 + dt * (case_steps - 0.5);
  c["fluid"]["output_control"] = "never";
  c["output_checkpoints"] = false;
  c["output_at_end"] = false;
  c.erase("output_directory");
}

/// Runs case_steps steps of the initialised case `c`, calling after_step(s) after step s (from
/// 0) on every rank; the wall time of each step.
template <class F>
std::vector<double> run_case_steps(case_t& c, F&& after_step) {
  json_file time_params;
  json_get_subdict(c.params, "case.time", time_params);
  time_step_controller_t dt_controller;
  dt_controller.init(time_params);
  c.time.reset();
  simulation_init(c, dt_controller);
  std::vector<double> wall;
  for (int s = 0; s < case_steps; ++s) {
    MPI_Barrier(vork_comm);
    const double w0 = MPI_Wtime();
    simulation_step(c, dt_controller);
    MPI_Barrier(vork_comm);
    wall.push_back(MPI_Wtime() - w0);
    after_step(s);
  }
  simulation_finalize(c);
  return wall;
}

}  // namespace vork::bench
