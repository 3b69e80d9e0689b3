#include "simulation.hpp"

#include <mpi.h>

#include "case.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/profiler.hpp"
#include "simulation_components/simcomp_executor.hpp"
#include "time_step_controller.hpp"

namespace vork {

void simulation_init(case_t& c, time_step_controller_t& dt_controller) {
  vork_log.section("Starting simulation");
  vork_log.message("T  : [" + fmt_exp(c.time.t, 15, 7) + ", " + fmt_exp(c.time.end_time, 15, 7) +
                   "]");
  if (dt_controller.variable_timestep) {
    vork_log.message("CFL :  " + fmt_exp(dt_controller.target_cfl, 15, 7));
  } else {
    vork_log.message("dt :  " + fmt_exp(c.time.dt, 15, 7));
  }
  vork_log.section("Preprocessing");
  vork_log.end_section();
  vork_log.newline();
}

void simulation_advance_time(time_state_t& time) {
  for (int i = time_state_t::n_lags - 1; i >= 1; --i) {
    time.tlag[static_cast<size_t>(i)] = time.tlag[static_cast<size_t>(i - 1)];
    time.dtlag[static_cast<size_t>(i)] = time.dtlag[static_cast<size_t>(i - 1)];
  }
  time.dtlag[0] = time.dt;
  time.tlag[0] = time.t;
  time.tstep = time.tstep + 1;
  time.t = time.t + time.dt;
}

void simulation_step(case_t& c, time_step_controller_t& dt_controller,
                     std::optional<double> tstep_loop_start_time) {
  profiler_start_region("Time-Step");
  const double w0 = MPI_Wtime();
  dt_controller.set_dt(c.time, 0.0);
  simulation_advance_time(c.time);
  c.time.status();
  vork_log.open_block();

  vork_log.section("Preprocessing");
  vork_simcomps.preprocess(c.time);
  vork_log.end_section();

  vork_log.section("Postprocessing");
  vork_simcomps.compute(c.time);
  vork_log.end_section();

  const double we = MPI_Wtime();
  vork_log.section("Step summary");
  vork_log.message("Total time for step " + fmt_int(c.time.tstep, 8) + " (s): " +
                   fmt_exp(we - w0, 15, 7));
  if (tstep_loop_start_time)
    vork_log.message("Total elapsed time (s):           " +
                     fmt_exp(we - *tstep_loop_start_time, 15, 7));
  vork_log.end_section();
  vork_log.close_block();
  profiler_end_region("Time-Step");
}

void simulation_finalize(case_t& c) {
  bool output_at_end = true;
  json_get_or_default_logical(c.params, "case.output_at_end", output_at_end, true);
  vork_log.end_section("Normal end.");
}

}  // namespace vork
