#pragma once
// One simulation case: the mesh, the case-file document, the time state, the fluid scheme, the
// checkpoint record and the outputs, built from the case file in a fixed order. The fluid and
// the outputs keep references into the case, so a case is never copied or moved.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/checkpoint.hpp"
#include "common/json_utils.hpp"
#include "common/time_state.hpp"
#include "fluid/fluid_scheme_base.hpp"
#include "io/chkp_output.hpp"
#include "io/fluid_output.hpp"
#include "io/output_controller.hpp"
#include "mesh/mesh.hpp"
#include "scalar/scalars.hpp"
#include "user_intf.hpp"

namespace vork {

class case_t {
 public:
  case_t() = default;
  case_t(const case_t&) = delete;
  case_t& operator=(const case_t&) = delete;
  case_t(case_t&&) = delete;
  case_t& operator=(case_t&&) = delete;
  virtual ~case_t() = default;

  mesh_t mesh;
  json_file params;              // the case file
  std::string output_directory;  // empty, or ending in "/"
  output_controller_t output_controller;
  fluid_output_t fluid_output;
  time_state_t time;
  chkp_output_t checkpoint_output;
  chkp_t checkpoint;
  // The variable time step's controller state, carried beside every checkpoint.
  chkp_carried_t step_control;
  // A restart found the run at or past its end time: no step is taken and nothing written.
  bool restarted_at_end = false;
  // The step a restart went on from: until a step is taken, every output of that step is on
  // file already.
  std::optional<int32_t> restart_step;
  user_t user;  // filled by an embedding program before the set-up
  std::unique_ptr<fluid_scheme_base_t> fluid;
  // The transported scalars ("case.scalar" or "case.scalars"), empty when there are none; they
  // keep references to scalar_params (the scalars' objects) and scalar_fields (for the output).
  scalars_t scalars;
  json_file scalar_params;
  field_list_t scalar_fields;
};

/// Deepest nesting of objects and arrays a case text may have. Deeper documents than case
/// files need are refused before they are parsed: printing one back recurses once per level.
inline constexpr int64_t max_case_depth = 512;
/// Deepest nesting of objects and arrays in a JSON text, strings skipped.
int64_t json_text_depth(std::string_view text);
/// Where a JSON text that does not parse goes wrong: a syntax error, a trailing comma, or a
/// number beyond the double range (1e309). Line and column count from 1, the column in bytes;
/// both 0 for a text that parses. `token` is the text the parser read last, as written
/// (control characters shown as <U+000A>); `overflow` marks a number beyond the double range.
/// A closing } or ] that follows a comma (a trailing comma) also gives the comma's place.
struct json_text_position {
  int64_t line = 0, column = 0;
  std::string token;
  bool overflow = false;
  int64_t comma_line = 0, comma_column = 0;
};
json_text_position json_syntax_error_at(std::string_view text);
/// "<what> is not valid JSON." with the place of the fault in front of the period: "The case
/// file c.json is not valid JSON: line 3, column 14."; for a number beyond the double range
/// also the number as written (cut after 40 characters): "...: line 2, column 11, the number
/// 1e400, which is beyond the range of 8-byte reals."; for a trailing comma the comma's place:
/// "...: line 2, column 8, a trailing comma (JSON takes none before the } at line 3, column 2)."
std::string json_invalid_text(std::string_view what, const json_text_position& at);
/// The first key that an object of a JSON text (one that parses) holds twice: its path
/// ("case.fluid.Re", "case.simulation_components[1].type"; list elements counted from 0) and
/// the line and column (from 1, the column in bytes) of its first and its second place. Keys
/// are compared as the parser reads them (escapes decoded), cases distinct. Line 0 when every
/// object holds each key once.
struct json_repeated_key {
  std::string path;
  int64_t first_line = 0, first_column = 0;
  int64_t line = 0, column = 0;
};
json_repeated_key json_repeated_key_at(std::string_view text);
/// "<what> gives case.fluid.Re twice, at line 3, column 5 and at line 4, column 5: each key of
/// an object is given once." The parser would keep the last value without a word.
std::string json_repeated_key_text(std::string_view what, const json_repeated_key& k);

/// Checks the file on every rank, reads it on rank 0, broadcasts it and sets the case up.
/// Collective.
void case_init_from_file(case_t& c, std::string_view case_file);
/// Sets the case up from a copy of an already parsed document. Collective.
void case_init_from_json(case_t& c, const json_file& json);
/// The whole set-up from `params`: user hooks, constants, mesh, time state, point zones, fluid,
/// checkpoint record, initial conditions, output directory, outputs, job time limit.
/// Collective.
void case_init_common(case_t& c);
/// The last part of the set-up, on a case whose fluid scheme is ready: the output directory,
/// the partitions file, the fluid output and its schedule, the checkpoints and the job time
/// limit. Collective.
void case_init_outputs(case_t& c);
/// One warning on rank 0 per key of the case file that nothing has read ("case.scalr is not
/// read; did you mean case.scalar?"); keys under "case.user", the user's own, are not reported.
/// Called when the set-up is done, simulation components included; with `near_only`, during a
/// set-up that stops, only the keys beside a name looked up in vain (the typos found so far:
/// keys not yet reached count as unread too).
void case_report_unread_keys(const case_t& c, bool near_only = false);
/// For a program that runs no user code (the case driver), once the set-up is done: stops on
/// what only user code could supply, naming the key and its value. An entry of
/// case.simulation_components with "is_user" true, which nothing would place ("Simulation
/// component not initialized. Parameter case.simulation_components[0].is_user is true, but
/// must be ..."), and an eddy viscosity or diffusivity field of the fluid or a scalar that no
/// part of the set-up registered (an les_model component registers its nut_field): "Field nut
/// could not be found in the registry: Parameter case.fluid.nut_field is "nut", but must be
/// ...". Every rank holds the same case, so every rank stops alike.
void case_check_without_user_code(const case_t& c);
/// Runs `setup` (the case set-up and its components): an exception of the JSON library that
/// escapes a reading of the case file becomes a stop on every rank, "The case set-up could not
/// read a value of the case file: " and the library's words, in place of an abort.
void case_setup_guarded(const std::function<void()>& setup);
/// Releases what the set-up created; safe on a case never set up.
void case_free(case_t& c);
/// Whether the case restarts: "case.restart_file" present and not blank (a blank name counts
/// as none, both for the initial conditions and for the loop).
bool case_restart_requested(const json_file& params);
/// The line that stands before a stop of the restart's read of its checkpoint `name`.
std::string case_restart_file_context(std::string_view name);

}  // namespace vork
