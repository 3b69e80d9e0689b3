// The C interface's life cycle, case handle, stepping and time queries. Every C function
// forwards to the framework's own routine; the handle, the argument conversion and the
// per-case stepping state are all that is added here. The C names share their spelling with
// routines of namespace vork, so every framework call below is qualified.
#include "api/vork_api.hpp"

#include <mpi.h>

#include <string>
#include <string_view>
#include <vector>

#include "ale/ale_manager.hpp"
#include "common/json_utils.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "common/vork.hpp"
#include "device/device.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "simulation.hpp"
#include "simulation_components/simcomp_executor.hpp"

namespace vork {

vork_case& vork_api_case(vork_case** handle) {
  if (handle == nullptr || *handle == nullptr) vork_error("Invalid Vork case");
  return **handle;
}

std::string vork_api_name(const char* name) {
  if (name == nullptr) return std::string();
  return std::string(trim_trailing(std::string_view(name)));
}

namespace {

// The document of `len` bytes at `text` (no NUL needed), or an empty document (an object:
// the set-up then stops at its first required key) when there is no text.
json_file vork_api_document(const char* text, int len) {
  if (text == nullptr || len <= 0) return json_file::object();
  // Exactly len bytes: the text need not end in NUL and nothing beyond it is read.
  const std::string buffer(text, static_cast<size_t>(len));
  if (json_text_depth(buffer) > max_case_depth)
    vork_error("The case text is nested deeper than " + std::to_string(max_case_depth) +
               " levels.");
  json_file doc = json_file::parse(buffer, nullptr, false);
  if (doc.is_discarded())
    vork_error(json_invalid_text("The case text", json_syntax_error_at(buffer)));
  if (const json_repeated_key k = json_repeated_key_at(buffer); k.line > 0)
    vork_error(json_repeated_key_text("The case text", k));
  return doc;
}

}  // namespace

}  // namespace vork

extern "C" {

void vork_init(void) { vork::vork_init(); }

void vork_finalize(void) { vork::vork_finalize(); }

void vork_device_init(void) { vork::device_init(); }

void vork_device_finalize(void) { vork::device_finalize(); }

void vork_job_info(void) {
  int started = 0;
  MPI_Initialized(&started);
  if (started == 0) {
    vork::vork_warning("Vork has not been initialised");
    return;
  }
  vork::vork_job_info();
  vork::vork_log.newline();
}

void vork_registry_init(void) {
  vork::vork_registry.init();
  vork::vork_const_registry.init();
}

void vork_registry_free(void) { vork::vork_registry.free(); }

void vork_scratch_registry_init(void) { vork::vork_scratch_registry.init(); }

void vork_scratch_registry_free(void) { vork::vork_scratch_registry.free(); }

void vork_case_allocate(vork_case** handle) {
  if (handle == nullptr) vork::vork_error("Invalid Vork case");
  *handle = new vork_case();
}

void vork_case_init(const char* const* json, int len, vork_case** handle) {
  if (handle == nullptr) vork::vork_error("Invalid Vork case");
  if (*handle == nullptr) *handle = new vork_case();
  vork_case& c = **handle;
  // A record initialised again starts its stepping afresh.
  c.dt_controller.reset();
  c.step_loop_start = 0.0;
  c.end_done = false;
  {
    // A stop during the set-up still names the mistyped keys found so far.
    const vork::fatal_prelude_t typos([&c] { vork::case_report_unread_keys(c, true); });
    const vork::json_file doc = vork::vork_api_document(json != nullptr ? *json : nullptr, len);
    vork::case_setup_guarded([&c, &doc] {
      vork::case_init_from_json(c, doc);
      vork::vork_simcomps.init(c);
    });
  }
  vork::case_report_unread_keys(c);
  // A mesh preview runs in place of the flow, once the whole case has been read.
  if (vork::vork_ale != nullptr) vork::vork_ale->run_mesh_preview();
}

void vork_case_free(vork_case** handle) {
  vork_case& c = vork::vork_api_case(handle);
  vork::case_free(c);
  c.dt_controller.reset();
}

double vork_case_time(vork_case** handle) { return vork::vork_api_case(handle).time.t; }

double vork_case_end_time(vork_case** handle) {
  return vork::vork_api_case(handle).time.end_time;
}

int vork_case_tstep(vork_case** handle) { return vork::vork_api_case(handle).time.tstep; }

void vork_solve(vork_case** handle) {
  vork_case& c = vork::vork_api_case(handle);
  vork::vork_solve(c);
  c.dt_controller.reset();  // a controller of earlier steps is not used again
  c.end_done = true;
}

void vork_step(vork_case** handle) {
  vork_case& c = vork::vork_api_case(handle);
  // A case whose end has run is left as it is: no second final output or "Normal end.".
  if (c.end_done) return;
  if (!c.dt_controller) {
    vork::json_file time_params;
    vork::json_get_subdict(c.params, "case.time", time_params);
    auto controller = std::make_unique<vork::time_step_controller_t>();
    controller->init(time_params);
    c.dt_controller = std::move(controller);
  }
  if (c.time.tstep == 0) {
    vork::simulation_init(c, *c.dt_controller);
    c.step_loop_start = MPI_Wtime();
  }
  if (!c.time.is_done()) vork::simulation_step(c, *c.dt_controller, c.step_loop_start);
  if (c.time.is_done()) {
    vork::simulation_finalize(c);
    c.dt_controller.reset();
    c.end_done = true;
  }
}

void vork_output_ctrl_execute(vork_case** handle, bool force) {
  vork_case& c = vork::vork_api_case(handle);
  c.output_controller.execute(c.time, force, force);  // forced: every output, as asked
}

}  // extern "C"
