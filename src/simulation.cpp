#include "simulation.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "case.hpp"
#include "ale/ale_manager.hpp"
#include "common/format.hpp"
#include "common/jobctrl.hpp"
#include "common/log.hpp"
#include "common/name_text.hpp"
#include "common/profiler.hpp"
#include "common/utils_error.hpp"
#include "io/chkp_state.hpp"
#include "io/file.hpp"
#include "io/set_up_outputs.hpp"
#include "io/start_files.hpp"
#include "krylov/nonconvergence.hpp"
#include "simulation_components/simcomp_executor.hpp"
#include "time_schemes/time_scheme_controller.hpp"
#include "time_step_controller.hpp"

namespace vork {

namespace {

std::string sci15(double v) { return fmt_exp(v, 15, 7); }

// Brings the checkpoint into the case and restarts every solver and schedule from it. The step
// count continues from the checkpoint's companion file, or else from its lags; dt stays as it
// is (a variable dt is the step controller's to restore).
void simulation_apply_restart(case_t& c, chkp_t& chkp) {
  chkp.restore_time_state(c.time);
  c.time.tstep = chkp.restored_tstep.value_or(c.time.steps_from_lags());
  // The time scheme resumes at the orders the run had reached: one raise per step taken, so
  // a checkpoint of the first steps (or of the start, none) goes on with the same ramp.
  if (c.fluid->time_coeffs)
    for (int i = 0; i < std::min(c.time.tstep, time_state_t::n_lags); ++i)
      c.fluid->time_coeffs->set_coeffs(c.time.dtlag.data());
  c.fluid->restart(chkp);
  c.scalars.restart(chkp);
  // The step times before the restart are the fixed step's, or unknown with a variable one.
  const bool variable_step = c.step_control.record != nullptr;
  // A restart at or past its end time writes nothing again: it removes nothing either.
  if (!c.time.covers_interval()) c.output_controller.remove_after(c.time);
  c.output_controller.set_counter(
      c.time, variable_step ? std::nullopt : std::optional<double>(c.time.dt));
  vork_simcomps.restart(c.time);
}

void simulation_restart_from_checkpoint(case_t& c) {
  std::string restart_file, restart_mesh_file;
  json_get_string(c.params, "case.restart_file", restart_file);
  json_get_or_default_string(c.params, "case.restart_mesh_file", restart_mesh_file, "");
  if (!text_blank(restart_mesh_file)) {
    file_t mesh_file;
    mesh_file.init(trim_trailing(restart_mesh_file));
    mesh_file.read(c.checkpoint.previous_mesh);
    json_get_or_default_double(c.params, "case.mesh2mesh_tolerance", c.checkpoint.mesh2mesh_tol,
                               1e-6);
  }
  const std::string name(trim_trailing(restart_file));
  vork_log.section("Restarting from checkpoint");
  vork_log.message("File :   " + name);
  {
    const fatal_context_t where(case_restart_file_context(name));
    file_t chkp_file;
    chkp_file.init(name);
    chkp_file.read(c.checkpoint);
  }
  // The step count, statistics and step control beside it; not onto another mesh.
  const std::string unused =
      chkp_state_read(c.checkpoint, name, !c.checkpoint.previous_mesh_loaded());
  if (!unused.empty())
    vork_log.warning("Checkpoint " + name + ": " + unused +
                     (c.step_control.record != nullptr
                          ? "; the step count is estimated from its time lags and the CFL "
                            "running average starts again"
                          : "; the step count is read from its time lags"));
  simulation_apply_restart(c, c.checkpoint);
  c.checkpoint.previous_mesh.free();
  vork_log.message("Time : " + sci15(c.time.t));
  vork_log.end_section();
}

void simulation_write_joblimit_checkpoint(case_t& c, double t) {
  std::string format;
  json_get_or_default_string(c.params, "case.checkpoint_format", format, "default");
  c.checkpoint.sync_host();
  const std::string suffix = format == "hdf5" ? ".h5" : ".chkp";
  file_t f;  // one file of that exact name, not a numbered series
  f.init(c.output_directory + "joblimit" + suffix, std::nullopt, std::nullopt, std::nullopt, true);
  f.write(c.checkpoint, t);
  vork_log.message("! saving checkpoint >>>");
}

// A field that holds NaN has no CFL number: the run stops before the step controller or a
// solver works with it. The number is reduced over the ranks, so every rank stops alike.
void simulation_stop_on_nan_cfl(double cfl, const time_state_t& time) {
  if (!std::isnan(cfl)) return;
  vork_error(strf("CFL: NaN after step %d at t = %.7E: the flow field holds values that are "
                  "not numbers",
                  time.tstep, time.t));
}

// Whether the case carries something along with its flow by an advection term: the velocity,
// or a scalar (which a frozen or Stokes flow still carries at its CFL number).
bool simulation_advects(const case_t& c) {
  if (c.fluid && c.fluid->velocity_advected()) return true;
  return std::any_of(c.scalars.schemes.begin(), c.scalars.schemes.end(),
                     [](const scalar_scheme_wrapper_t& s) { return s.scheme->advected(); });
}

// The checks the first step makes of the start state's CFL number, made before anything is
// written: a case that cannot take its first step leaves no file.
void simulation_check_first_step(case_t& c, const time_step_controller_t& dt_controller) {
  if (!c.fluid) return;
  fluid_scheme_base_t& fluid = *c.fluid;
  const double cfl = fluid.compute_cfl(c.time.dt);
  simulation_stop_on_nan_cfl(cfl, c.time);
  dt_controller.check_first_step(c.time, cfl,
                                 [&fluid](double dt) { return fluid.compute_cfl(dt); });
}

// The settings a fresh run's first step comes from: the start values and what sized the step
// (a variable step follows their CFL number within its bounds and ends on the end time).
std::string simulation_first_step_context(const case_t& c, const time_step_controller_t& dtc) {
  std::vector<std::string> starts = {"case.fluid.initial_condition"};
  for (const scalar_scheme_wrapper_t& s : c.scalars.schemes)
    starts.push_back(json_key_path(*s.scheme->params, "initial_condition"));
  std::string from = starts.front();
  for (std::size_t i = 1; i < starts.size(); ++i)
    from += (i + 1 == starts.size() ? " and " : ", ") + starts[i];
  const auto now = [](double v) { return "now " + json_file(v).dump(); };
  std::string text = "the first step of the run, from the start values of " + from +
                     strf(" at dt = %.7E", c.time.dt);
  if (!dtc.variable_timestep) return text + " (case.time.timestep)";
  return text + ", the step case.time.target_cfl (" + now(dtc.target_cfl) +
         ") gives at their CFL number, not below case.time.min_timestep (" + now(dtc.min_dt) +
         ") and not past case.time.end_time (" + now(c.time.end_time) + ")";
}

}  // namespace

void simulation_init(case_t& c, time_step_controller_t& dt_controller) {
  const bool restarted = case_restart_requested(c.params);
  dt_controller.advected = simulation_advects(c);
  // A restart goes on from a state that has taken steps; a fresh start is checked first, and
  // what it writes until its first step has passed is undone by a stop of that step.
  if (!restarted) {
    simulation_check_first_step(c, dt_controller);
    vork_start_files.open();
  }
  // The set-up has passed: the files it held go out now.
  vork_set_up_outputs.release();
  if (vork_ale != nullptr) vork_ale->write_set_up_outputs(c.output_directory);
  // A variable step's controller goes with every checkpoint, so a restart repeats its steps.
  c.step_control.leave();
  if (dt_controller.variable_timestep) {
    c.step_control.key = "time_step_controller";
    c.step_control.reals = {&dt_controller.cfl_average, &c.time.dt};
    c.step_control.ints = {&dt_controller.steps_since_change};
    c.checkpoint.carry(c.step_control);
  }
  c.restarted_at_end = false;
  c.restart_step.reset();
  if (restarted) {
    // From the checkpoint on (its clean-up included) to the first step's end, a stop leaves
    // the folder as it was: what the restart wrote goes, what its clean-up removed comes back.
    vork_start_files.open(true);
    simulation_restart_from_checkpoint(c);
    dt_controller.restart(c.time, c.step_control.restored);
    c.restarted_at_end = c.time.covers_interval();
    c.restart_step = c.time.tstep;
  }
  vork_log.section("Starting simulation");
  vork_log.message("T  : [" + sci15(c.time.t) + ", " + sci15(c.time.end_time) + "]");
  if (dt_controller.variable_timestep)
    vork_log.message("CFL :  " + sci15(dt_controller.target_cfl));
  else
    vork_log.message("dt :  " + sci15(c.time.dt));
  // A requeued job restarting from its newest checkpoint: the files of the run stay as they are.
  if (c.restarted_at_end)
    vork_log.message("The run is already at its end time: no step is taken and no output is "
                     "written");
  vork_log.section("Preprocessing");
  c.user.initialize(c.time);
  // After a restart every output of the restart step is on file already: the checkpoint is
  // the last file a step writes.
  if (!restarted) c.output_controller.execute(c.time);
  vork_log.end_section();
  vork_log.newline();
}

void simulation_advance_time(time_state_t& time, time_scheme_controller_t* controller) {
  for (int i = time_state_t::n_lags - 1; i >= 1; --i) {
    time.tlag[static_cast<size_t>(i)] = time.tlag[static_cast<size_t>(i - 1)];
    time.dtlag[static_cast<size_t>(i)] = time.dtlag[static_cast<size_t>(i - 1)];
  }
  time.dtlag[0] = time.dt;
  time.tlag[0] = time.t;
  if (controller != nullptr) {
    if (controller->bdf_order == 0) {  // the very first step: no older level yet
      time.dtlag[1] = time.dt;
      time.tlag[1] = time.t;
    }
    controller->set_coeffs(time.dtlag.data());
  }
  time.tstep = time.tstep + 1;
  time.t = time.t + time.dt;
}

void simulation_step(case_t& c, time_step_controller_t& dt_controller,
                     std::optional<double> tstep_loop_start_time) {
  profiler_start_region("Time-Step");
  const double w0 = MPI_Wtime();
  fluid_scheme_base_t& fluid = *c.fluid;
  double cfl = fluid.compute_cfl(c.time.dt);
  simulation_stop_on_nan_cfl(cfl, c.time);
  dt_controller.set_dt(c.time, cfl);
  if (dt_controller.variable_timestep) cfl = fluid.compute_cfl(c.time.dt);
  simulation_advance_time(c.time, fluid.time_coeffs.get());
  // A stop of a fresh run's first step says which settings led to it.
  std::optional<fatal_context_t> first_step;
  if (vork_start_files.noting() && !c.restart_step)
    first_step.emplace(simulation_first_step_context(c, dt_controller));
  dt_controller.check_growth(c.time, cfl);
  c.time.status();
  vork_log.open_block();

  vork_log.section("Preprocessing");
  vork_log.message("CFL:" + fmt_fixed(cfl, 8, 4) + "  dt:" + fmt_sci(c.time.dt, 14, 7));
  c.user.preprocess(c.time);
  vork_simcomps.preprocess(c.time);
  vork_log.end_section();

  vork_log.section("Fluid");
  const double ws = MPI_Wtime();
  fluid.step(c.time, dt_controller);
  const double we = MPI_Wtime();
  vork_log.end_section("Fluid step time (s):   " + sci15(we - ws));

  if (!c.scalars.schemes.empty()) {
    vork_log.section("Scalar");
    const double ss = MPI_Wtime();
    c.scalars.step(c.time, *fluid.time_coeffs, dt_controller, fluid.velocity_of_last_level());
    const double se = MPI_Wtime();
    vork_log.end_section("Scalar step time:      " + sci15(se - ss));
  }

  vork_log.section("Postprocessing");
  vork_simcomps.compute(c.time);
  c.user.compute(c.time);
  // The end step's checkpoints wait for the end pass: written after every output of the end,
  // they are the point a restart (an extension of the run) goes on from.
  bool end_pass_follows = false;
  if (c.time.is_done())
    json_get_or_default_logical(c.params, "case.output_at_end", end_pass_follows, true);
  c.output_controller.execute(c.time, false, false,
                              end_pass_follows ? output_controller_t::checkpoints_t::held
                                               : output_controller_t::checkpoints_t::as_due);
  vork_log.end_section();

  const double wend = MPI_Wtime();
  vork_log.section("Step summary");
  vork_log.message("Total time for step " + fmt_int(c.time.tstep, 8) + " (s): " +
                   sci15(wend - w0));
  if (tstep_loop_start_time)
    vork_log.message("Total elapsed time (s):           " + sci15(wend - *tstep_loop_start_time));
  vork_log.end_section();
  vork_log.close_block();
  vork_start_files.close();  // a step has passed: its files and those before it stay
  profiler_end_region("Time-Step");
}

void simulation_finalize(case_t& c) {
  // A restart that took no step (at its end time, or stopped before its first step) adds no
  // output: every output of its time is on file already, its checkpoint the last of them.
  const bool stepped = !c.restart_step || *c.restart_step != c.time.tstep;
  // A run that took no step keeps its start's files; a restart that took none (stopped before
  // its first step) writes nothing again of what its clean-up removed, which goes back.
  if (!stepped)
    vork_start_files.undo();
  else
    vork_start_files.close();
  bool output_at_end = true;
  json_get_or_default_logical(c.params, "case.output_at_end", output_at_end, true);
  const bool stopped = !c.time.covers_interval();
  if (stepped)
    // The newest checkpoint follows every output of its step, at the end as at a stop, so a
    // restart from it continues the statistics windows those outputs closed.
    c.output_controller.execute(c.time, output_at_end, false,
                                output_at_end ? output_controller_t::checkpoints_t::last
                                              : output_controller_t::checkpoints_t::as_due);
  if (!output_at_end && stopped) simulation_write_joblimit_checkpoint(c, c.time.t);
  c.step_control.leave();  // the controller ends with the loop
  c.user.finalize(c.time);
  nonconvergence_report();
  // An interrupt in the end pass, which has written its files by now, ends the job as between
  // steps: the run did not end normally.
  jobctrl_end_if_interrupted();
  vork_log.end_section("Normal end.");
}

}  // namespace vork
