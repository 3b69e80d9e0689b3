// The mesh-motion preview: the mesh moved through an interval by the bodies' motion alone,
// written with its mass matrix every output_freq steps, and the run ended once it is done.
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "ale/ale_manager.hpp"
#include "comm/comm.hpp"
#include "comm/mpi_types.hpp"
#include "common/format.hpp"
#include "common/jobctrl.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "io/mpi_io_check.hpp"
#include "io/fld_list_output.hpp"
#include "io/set_up_outputs.hpp"
#include "io/format/fld_file.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"

namespace vork {

std::function<void()> ale_preview_end_handler;

namespace {

constexpr const char* preview_key = "case.fluid.ale.mesh_preview";

std::string key(const char* name) { return std::string(preview_key) + "." + name; }

// A log line cut to 128 characters.
void log_line(std::string s) {
  if (s.size() > 128) s.resize(128);
  vork_log.message(s);
}

// The step line: "Initial Mesh ..." at step 0 (its label ends with a blank), the later ones
// without that blank.
void log_saved(int32_t step, double t, double jac) {
  const std::string head = step == 0 ? "Initial Mesh and Mass matrix saved!  Step: "
                                     : "Mesh and Mass matrix saved!  Step: ";
  const std::string line = head + std::to_string(step) + " | Time:" + fmt_sci(t, 23, 15) +
                           (step == 0 ? " | Min Jac: " : " | Min Jac:") + fmt_sci(jac, 18, 11);
  log_line(std::string(trim_trailing(line)));
}

std::string unpadded(const std::string& s) { return s.substr(std::min(s.find_first_not_of(' '), s.size())); }

// The smallest Jacobian over all points of all ranks; its "Negative Jacobian" line when an
// element is inverted (not positive, or not a number). The same on every rank.
double min_jacobian(const coef_t& coef, double t, bool& inverted) {
  const double jac = glmin(coef.jac.data(), coef.dof->size());
  inverted = !(jac > 0.0);
  if (inverted)
    log_line("Negative Jacobian detected (" + fmt_sci(jac, 18, 11) + ") at t = " + fmt_sci(t, 23, 15));
  return jac;
}

// The preview's ends are decided on every rank alike (the Jacobian minimum is global), so
// each rank ends here at the same point. A normal end: the launcher sees every rank finish
// with status 0 and the simulation never starts.
[[noreturn]] void end_normally() {
  if (ale_preview_end_handler) ale_preview_end_handler();
  MPI_Barrier(vork_comm);
  while (vork_log.depth() > 0) vork_log.end_section();  // the set-up's open sections
  vork_log.free();
  vork_mpi_types_free();
  jobctrl_end_if_interrupted();
  comm_free();
  std::exit(0);
}

}  // namespace

void ale_manager_t::mesh_preview(coef_t& coef, json_file& params) {
  preview = preview_plan_t{};
  bool enabled = false;
  if (json_find(params, key("enabled")) != nullptr)
    json_get_logical(params, key("enabled"), enabled);
  if (!enabled) return;
  preview_plan_t& plan = preview;
  json_get_or_default_double(params, key("start_time"), plan.start, 0.0);
  json_get_double(params, key("end_time"), plan.end);
  json_get_double(params, key("dt"), plan.dt);
  json_get_integer(params, key("output_freq"), plan.output_freq);
  // Every rank reads the same case, so every rank stops at the same check (the getters refuse
  // a dt of 0 or less and an output_freq below 1).
  // A start after the end would write step 0 and report a finished preview of nothing.
  if (plan.start > plan.end)
    json_stop_bad_value(params, key("start_time"), plan.start, "at most " + key("end_time"));
  const double quotient = std::trunc((plan.end - plan.start) / plan.dt);
  if (!(std::abs(quotient) <= static_cast<double>(std::numeric_limits<int32_t>::max())))
    vork_error("ALE Mesh Preview: " + key("dt") +
               " gives a step count (end_time - start_time) / dt beyond 32-bit integers");
  plan.steps = static_cast<int32_t>(quotient);
  json_get_or_default_string(params, "case.output_directory", plan.directory, "");
  json_get_or_lookup_integer(params, "case.numerics.time_order", plan.time_order);
  plan.coef = &coef;
}

void ale_manager_t::run_mesh_preview() {
  if (preview.coef == nullptr) return;
  coef_t& coef = *preview.coef;
  const preview_plan_t plan = preview;
  const double start = plan.start, dt = plan.dt;
  const int32_t steps = plan.steps, output_freq = plan.output_freq,
                time_order = plan.time_order;
  // The preview ends the run: the set-up's files go out before it, where the run's would.
  vork_set_up_outputs.release();
  write_set_up_outputs(make_output_directory(plan.directory));

  vork_log.section("ALE Mesh Preview");
  vork_log.message("Executing mesh motion preview...");
  log_line("  Start Time : " + fmt_sci(start, 23, 15));
  log_line("  End Time   : " + fmt_sci(plan.end, 23, 15));
  log_line("  dt         : " + fmt_sci(dt, 23, 15));
  log_line("  Num Steps  :   " + std::to_string(steps));
  log_line("  Output Freq:   " + std::to_string(output_freq));
  vork_log.message("");

  dofmap_t& dof = const_cast<dofmap_t&>(*coef.dof);
  field_t mesh_preview_field;
  mesh_preview_field.init_external_dof(dof, "mesh_preview");
  mesh_preview_field = 0.0;
  fld_file_output_t preview_output;
  preview_output.init(8, "mesh_preview", 1);
  preview_output.fields.assign_to_field(0, mesh_preview_field);
  if (auto* fld = dynamic_cast<fld_file_t*>(preview_output.output_file.file_type())) {
    fld->write_mesh_always = true;
    fld->skip_pressure = false;
  }

  time_state_t preview_time{};
  preview_time.t = start;
  preview_time.dt = dt;
  preview_time.tstep = 0;
  preview_time.dtlag.fill(dt);

  const int32_t n = dof.size();
  auto sample = [&](int32_t step, double t, double jac) {
    copy(mesh_preview_field.x(), coef.B.data(), n);
    preview_output.sample(t);
    log_saved(step, t, jac);
  };
  double min_jac = glmin(coef.jac.data(), n);
  sample(0, preview_time.t, min_jac);
  update_mesh_velocity(coef, preview_time);
  for (int32_t step = 1; step <= steps; ++step) {
    preview_time.tstep = step;
    preview_time.t = start + dt * step;
    advance_mesh(coef, preview_time, std::min(step, time_order));
    coef.recompute_metrics();
    bool inverted = false;
    min_jac = min_jacobian(coef, preview_time.t, inverted);
    if (inverted) {
      sample(step, preview_time.t, min_jac);
      vork_error("ALE Mesh Preview Aborted: Negative Jacobian found.");
    }
    if (step % output_freq == 0) sample(step, preview_time.t, min_jac);
    update_mesh_velocity(coef, preview_time);
  }

  mesh_preview_field.free();
  preview_output.free();
  vork_log.end_section();
  vork_log.message("Mesh preview complete.");
  vork_log.message("ALE Mesh Preview Finished Successfully.");
  end_normally();
}

void ale_manager_t::check_mesh(const coef_t& coef, const time_state_t& time) const {
  if (!moving()) return;
  bool inverted = false;
  const double jac = min_jacobian(coef, time.t, inverted);
  if (inverted)
    vork_error("ALE Aborted: Negative Jacobian found (" + unpadded(fmt_sci(jac, 18, 11)) +
               ") at step " + std::to_string(time.tstep) + ", t = " +
               unpadded(fmt_sci(time.t, 23, 15)));
}

}  // namespace vork
