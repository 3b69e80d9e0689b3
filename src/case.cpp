#include "case.hpp"

#include <mpi.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bc/overset_interface.hpp"
#include "bc/wall_model_bc.hpp"
#include "case_coupling.hpp"
#include "krylov/nonconvergence.hpp"
#include "les/deardorff.hpp"
#include "les/vreman.hpp"
#include "comm/comm.hpp"
#include "comm/job_agreement.hpp"
#include "common/format.hpp"
#include "common/jobctrl.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/name_text.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "field/mesh_field.hpp"
#include "fluid/flow_ic.hpp"
#include "fluid/fluid_fctry.hpp"
#include "fluid/fluid_pnpn.hpp"
#include "fluid/fluid_scheme_compressible_ns.hpp"
#include "fluid/fluid_scheme_incompressible.hpp"
#include "global_interpolation/global_interpolation.hpp"
#include "io/chkp_state.hpp"
#include "io/file.hpp"
#include "io/format/chkp_file.hpp"
#include "io/format/vtk_file.hpp"
#include "io/mesh_format.hpp"
#include "io/mpi_io_check.hpp"
#include "io/output_controller.hpp"
#include "io/set_up_outputs.hpp"
#include "io/start_files.hpp"
#include "math/vector.hpp"
#include "mesh/parmetis.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "mesh/redist.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "scalar/scalar_ic.hpp"
#include "sem/speclib.hpp"
#include "simulation_components/les_simcomp.hpp"
#include "simulation_components/simcomp_executor.hpp"
#include "time_step_controller.hpp"
#include "user_hook_check.hpp"
#include "wall_models/stratified_wall_model.hpp"

namespace vork {

namespace {

// Registers every entry {"name": ..., "value": ...} of "case.constants" in vork_const_registry:
// an integer value as an integer scalar, a real one as a real scalar, an array of reals as a
// vector of its length.
void register_constants(const json_file& params) {
  const json_file* list = json_find(params, "case.constants");
  if (list == nullptr) return;
  if (!list->is_array()) vork_error("Parameter case.constants is not an array");
  json_check_object_entries(params, "case.constants", "a constant, with its name and value");
  for (int32_t i = 0; i < static_cast<int32_t>(list->size()); ++i) {
    json_file entry;
    json_extract_item_from_name(params, "case.constants", i, entry);
    std::string name;
    json_get_string(entry, "name", name);
    json_check_registry_name(entry, "name", name, {}, "a constant's name");
    const std::string_view key = trim_trailing(name);
    // A name given twice stops in the registry, whose message names the constant only.
    const fatal_context_t where("case.constants[" + std::to_string(i) + "], named " +
                                std::string(key));
    const json_kind kind = json_kind_of(json_find(entry, "value"));
    // The registry refuses a name twice within one kind only; a lookup by kind would then
    // take either constant silently, so a name is refused whatever the kinds.
    const bool same_kind = (kind == json_kind::integer &&
                            vork_const_registry.integer_scalar_exists(key)) ||
                           (kind == json_kind::real && vork_const_registry.real_scalar_exists(key)) ||
                           (kind == json_kind::array && vork_const_registry.vector_exists(key));
    if (!same_kind && vork_const_registry.entry_exists(key) &&
        (kind == json_kind::integer || kind == json_kind::real || kind == json_kind::array)) {
      vork_error("Constant " + std::string(key) + " is given twice. " +
                 json_bad_value_text(entry, "name", *json_find(entry, "name"),
                                     "unique in case.constants, whatever the kinds of the values"));
    }
    switch (kind) {
      case json_kind::integer: {
        int32_t v = 0;
        json_get_integer(entry, "value", v);
        vork_const_registry.add_integer_scalar(v, key);
        break;
      }
      case json_kind::real: {
        double v = 0.0;
        json_get_double(entry, "value", v);
        vork_const_registry.add_real_scalar(v, key);
        break;
      }
      case json_kind::array: {
        std::vector<double> v;
        json_get_double_array(entry, "value", v);
        vork_const_registry.add_vector(static_cast<int32_t>(v.size()), key);
        vork_const_registry.get_vector_by_name(key) = std::span<const double>(v);
        break;
      }
      default: {
        const std::string lead =
            "case_init_common: Unsupported constant type in case.constants for entry " +
            std::string(key) + ". ";
        const json_file* value = json_find(entry, "value");
        if (value == nullptr)
          vork_error(lead + "Parameter " + json_key_path(entry, "value") +
                     " missing from the case file");
        vork_error(lead + json_bad_value_text(entry, "value", *value,
                                              "an integer, a real number or an array of reals"));
      }
    }
  }
}

// Rank 0 asks `test` of the path, every rank gets the answer: a stop on it is then seen
// everywhere.
bool asked_on_rank0(const std::string& name,
                    bool (*test)(const std::filesystem::path&, std::error_code&) noexcept) {
  int32_t yes = 0;
  if (pe_rank == 0) {
    std::error_code ec;
    yes = test(name, ec) ? 1 : 0;
  }
  MPI_Bcast(&yes, 1, MPI_INT32_T, 0, vork_comm);
  return yes != 0;
}

bool file_exists_on_rank0(const std::string& name) {
  return asked_on_rank0(name, std::filesystem::exists);
}

bool is_directory_on_rank0(const std::string& name) {
  return asked_on_rank0(name, std::filesystem::is_directory);
}

void read_mesh(mesh_t& msh, const std::string& name) {
  // A reader's stop (an unknown suffix, a file of another kind) then names the setting too.
  const fatal_context_t where("the mesh file " + name + " of case.mesh_file" +
                              (is_directory_on_rank0(name) ? ", which is a directory" : ""));
  file_check_mesh_format(name);
  file_t f;
  f.init(name);
  f.read(msh);
}

// Steps 4 and 5: the mesh file, read plainly or (on several ranks) balanced.
void setup_mesh(case_t& c) {
  std::string mesh_file;
  bool load_balancing = false;
  json_get_or_default_string(c.params, "case.mesh_file", mesh_file, "no mesh");
  json_get_or_default_logical(c.params, "case.load_balancing", load_balancing, false);
  const std::string name(trim_trailing(mesh_file));
  if (name == "no mesh")
    vork_error(
        "The mesh_file keyword could not be found in the .case file. Often caused by "
        "incorrectly formatted json.");
  if (text_blank(name))
    vork_error("The mesh file " + name + " does not exist. " +
               json_bad_value_text(c.params, "case.mesh_file", mesh_file,
                                   "the name of a mesh file, not empty"));
  if (!file_exists_on_rank0(name))
    vork_error("The mesh file " + name + " does not exist. " +
               json_bad_value_text(c.params, "case.mesh_file", mesh_file,
                                   "the name of a mesh file that exists" +
                                       case_folder_note(name)));

  if (!load_balancing || pe_size == 1) {
    if (load_balancing)
      vork_log.message("Load balancing requested but only one MPI rank found, ignoring.");
    read_mesh(c.mesh, name);
    return;
  }
  vork_log.section("Load Balancing");
  std::string dir, base, suffix;
  filename_split(name, dir, base, suffix);
  const std::string balanced = dir + base + "_lb_" + std::to_string(pe_size) + suffix;
  if (file_exists_on_rank0(balanced)) {
    vork_log.message("Reading balanced mesh");
    read_mesh(c.mesh, balanced);
  } else {
    read_mesh(c.mesh, name);
    vork_log.message("Performing load balancing with ParMETIS");
    std::vector<int32_t> parts;
    const fatal_context_t where(
        "case.load_balancing = true on several ranks, which needs ParMETIS; set it false to "
        "run unbalanced");
    parmetis_partition_mesh(c.mesh, parts);  // stops in this build
  }
  vork_log.end_section();
}

// True when the case asks for the fine advection space ("dealias" or "oifs" true); a value
// of another kind is left to the advection factory's own stop.
bool fine_advection_space(const json_file& params) {
  const auto is_true = [&](const char* key) {
    const json_file* v = json_find(params, key);
    return v != nullptr && v->is_boolean() && v->get<bool>();
  };
  return is_true("case.numerics.dealias") || is_true("case.numerics.oifs");
}

// With dealiasing (or OIFS) the advection works on a fine space of its own; its point count
// is checked here, before the fluid allocates anything. Without "dealiased_polynomial_order"
// the count follows from the polynomial order, so the stop names that key.
void check_dealiased_order(const json_file& params, int32_t order) {
  if (!fine_advection_space(params)) return;
  const std::string rule = "1 to " + std::to_string(speclib_max_points);
  if (json_find(params, "case.numerics.dealiased_polynomial_order") != nullptr) {
    int32_t lx_fine = 0;
    json_get_or_lookup_integer(params, "case.numerics.dealiased_polynomial_order", lx_fine);
    if (lx_fine < 1 || lx_fine > speclib_max_points)
      json_stop_bad_value(params, "case.numerics.dealiased_polynomial_order", lx_fine, rule);
    return;
  }
  const int32_t lx_fine = 3 * (order + 1) / 2;
  if (lx_fine <= speclib_max_points) return;
  const int32_t max_order = (2 * speclib_max_points + 1) / 3 - 1;
  json_stop_bad_value(params, "case.numerics.polynomial_order", order,
                      "1 to " + std::to_string(max_order) +
                          " with dealiasing: the dealiased order 3(N+1)/2 = " +
                          std::to_string(lx_fine) + " follows from it and must be " + rule +
                          " (or set case.numerics.dealiased_polynomial_order)");
}

// What the fluid holds per point of its space (fields, lags, geometric factors, solver work
// arrays: about 1.1 kB measured on the shipped cavity, orders 7 to 31) and per point of the
// dealiasing space (about 90 bytes): a lower bound, checked before any of it is allocated, so
// an order the rank cannot hold stops naming it instead of ending in an allocation failure.
void check_memory(const case_t& c, int32_t order) {
  constexpr double bytes_per_point = 1000.0, bytes_per_fine_point = 80.0;
  const auto per_element = [&](double lx) { return c.mesh.gdim == 3 ? lx * lx * lx : lx * lx; };
  const double nelv = static_cast<double>(c.mesh.nelv);
  double need = bytes_per_point * nelv * per_element(order + 1.0);
  std::string what = "Parameter case.numerics.polynomial_order = " + std::to_string(order);
  if (fine_advection_space(c.params)) {
    int32_t lx_fine = 3 * (order + 1) / 2;
    if (json_find(c.params, "case.numerics.dealiased_polynomial_order") != nullptr)
      json_get_or_lookup_integer(c.params, "case.numerics.dealiased_polynomial_order", lx_fine);
    need += bytes_per_fine_point * nelv * per_element(lx_fine);
    what += " with dealiasing (" + std::to_string(lx_fine) + " points per direction)";
  }
  what += " (" + std::to_string(c.mesh.nelv) + " elements of " + std::to_string(order + 1) +
          (c.mesh.gdim == 3 ? "^3" : "^2") + " points)";
  memory_agree(what, need);
}

// Step 16: the fluid's initial condition, unless a restart will set the fields.
void setup_fluid_ic(case_t& c) {
  std::string type;
  json_get_string(c.params, "case.fluid.initial_condition.type", type);
  json_file ic;
  json_get_subdict(c.params, "case.fluid.initial_condition", ic);
  vork_log.section("Fluid initial condition");
  fluid_scheme_base_t& f = *c.fluid;
  if (case_restart_requested(c.params)) {
    vork_log.message("Restart file specified, initial conditions ignored");
    json_note_ignored(c.params, "case.fluid.initial_condition");
  } else if (trim_trailing(type) != "user") {
    set_flow_ic_int(*f.u, *f.v, *f.w, *f.p, f.coef, f.gs, type, ic);
  } else {
    user_hook_needed(c.user.initial_conditions, &dummy_user_initial_conditions, ic, "type",
                     "initial condition", "\"uniform\", \"blasius\", \"point_zone\" or \"field\"");
    std::string scheme;
    json_get_string(c.params, "case.fluid.scheme", scheme);
    if (trim_trailing(scheme) == "compressible")
      set_compressible_flow_ic_usr(*f.rho, *f.u, *f.v, *f.w, *f.p, f.coef, f.gs,
                                   c.user.initial_conditions, f.name);
    else
      set_flow_ic_usr(*f.u, *f.v, *f.w, *f.p, f.coef, f.gs, c.user.initial_conditions, f.name);
  }
  vork_log.end_section();
}

// Steps 14-15: the scalars of "case.scalar" (unless "enabled" is false) or of a non-empty
// "case.scalars", on the fluid's discretisation, lags, time scheme and density. The schemes
// keep a reference to their objects: those live in c.scalar_params, and are copied back
// into the case document with the defaults the set-up wrote.
void setup_scalars(case_t& c) {
  bool single = false;
  int32_t n = 0;
  if (json_find(c.params, "case.scalar") != nullptr) {
    // One of the two holds the scalars: beside "case.scalar", a list is never read.
    if (json_find(c.params, "case.scalars") != nullptr) {
      vork_log.warning("case.scalars is not read: case.scalar is given, and it holds the "
                       "case's scalar");
      json_note_ignored(c.params, "case.scalars");
    }
    json_get_or_default_logical(c.params, "case.scalar.enabled", single, true);
    // Off, the scalar's other keys are not read, and are reported so.
    if (!single) return;
    json_get_subdict(c.params, "case.scalar", c.scalar_params);
  } else if (const json_file* list = json_find(c.params, "case.scalars")) {
    if (!list->is_array()) vork_error("Parameter case.scalars is not an array");
    json_check_object_entries(c.params, "case.scalars", "a scalar, with its settings");
    n = static_cast<int32_t>(list->size());
    if (n == 0) return;
    c.scalar_params = *list;
  } else {
    return;
  }
  fluid_scheme_base_t& f = *c.fluid;
  if (!f.time_coeffs || f.rho == nullptr)
    vork_error("Transported scalars need a fluid scheme with a time scheme and a density");
  json_file numerics;
  json_get_subdict(c.params, "case.numerics", numerics);
  if (single) {
    c.scalars.init_single(c.mesh, f.coef, f.gs, c.scalar_params, numerics, c.user, c.checkpoint,
                          f.u_lag, f.v_lag, f.w_lag, *f.time_coeffs, *f.rho);
    if (!json_no_defaults) c.params["case"]["scalar"] = c.scalar_params;
  } else {
    c.scalars.init(n, c.mesh, f.coef, f.gs, c.scalar_params, numerics, c.user, c.checkpoint,
                   f.u_lag, f.v_lag, f.w_lag, *f.time_coeffs, *f.rho);
    if (!json_no_defaults) c.params["case"]["scalars"] = c.scalar_params;
  }
}

// The fields the source terms read by name, once the scalars that register them exist.
void check_source_term_fields(case_t& c) {
  std::vector<std::string> names;
  for (const auto& holder : c.scalars.schemes) names.push_back(holder.scheme->name);
  if (auto* f = dynamic_cast<fluid_scheme_incompressible_t*>(c.fluid.get()))
    f->source_terms.check_fields(names);
  for (const auto& holder : c.scalars.schemes) holder.scheme->source_term.check_fields(names);
}

// The scalars' initial conditions (unless the case restarts), then their lags and checks.
void setup_scalar_ics(case_t& c) {
  if (c.scalars.schemes.empty()) return;
  const bool restart = case_restart_requested(c.params);
  for (std::size_t i = 0; i < c.scalars.schemes.size(); ++i) {
    if (restart) {
      json_note_ignored(*c.scalars.schemes[i].scheme->params, "initial_condition");
      continue;
    }
    scalar_scheme_t& s = *c.scalars.schemes[i].scheme;
    json_check_object(*s.params, "initial_condition");
    json_file ic;
    json_get_subdict(*s.params, "initial_condition", ic);
    std::string type;
    json_get_string(ic, "type", type);
    if (trim_trailing(type) == "user") {
      user_hook_needed(c.user.initial_conditions, &dummy_user_initial_conditions, ic, "type",
                       "initial condition", "\"uniform\", \"point_zone\" or \"field\"");
      set_scalar_ic_usr(s.name, *s.s, *s.coef, *s.gs, c.user.initial_conditions);
    } else {
      set_scalar_ic_int(*s.s, *s.coef, *s.gs, type, ic, static_cast<int32_t>(i) + 1);
    }
  }
  c.scalars.validate();
}

// Why a restart cannot use the checkpoint `name` (a file): its companion's record says it is
// damaged, or the read would stop on it (see chkp_file_t::fault). Collective.
std::optional<chkp_fault_t> restart_fault(const chkp_t& record, const std::string& name,
                                          bool same_mesh) {
  const std::string damage = chkp_state_damage(name);
  if (!damage.empty()) return chkp_fault_t{"", damage};
  chkp_file_t f;
  f.init(name);
  return f.fault(record, same_mesh);
}

// The checkpoints a restart from `name` could go back to, newest first: those of its own
// numbered series before it (<stem><five digits><suffix>), or for another name (joblimit.chkp)
// every numbered checkpoint of the case's series in its output directory. Regular files only;
// rank 0 looks, every rank gets the list.
std::vector<std::string> older_checkpoints(const case_t& c, const std::string& name,
                                           bool& numbered) {
  const std::size_t dot = filename_suffix_pos(name);
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string suffix = dot == std::string::npos ? "" : name.substr(dot);
  const std::size_t slash = filename_tslash_pos(stem);
  const std::size_t digits_at = stem.size() >= 5 ? stem.size() - 5 : 0;
  numbered = stem.size() >= 5 && (slash == std::string::npos || slash < digits_at) &&
             stem.find_first_not_of("0123456789", digits_at) == std::string::npos;
  std::string text;
  if (pe_rank == 0) {
    std::string series = stem.substr(0, digits_at), series_suffix = suffix;
    int32_t before = INT32_MAX;
    if (numbered) {
      before = std::stoi(stem.substr(digits_at));
    } else {
      series = "fluid";
      const json_file* given = json_find(c.params, "case.checkpoint_filename");
      if (given != nullptr && given->is_string())
        series = std::string(trim_trailing(given->get<std::string>()));
      const std::size_t series_dot = filename_suffix_pos(series);
      if (series_dot != std::string::npos) series.resize(series_dot);
      series = c.output_directory + series;
      series_suffix = ".chkp";
    }
    std::error_code ec;
    const std::map<int32_t, std::string> files = numbered_files(series, "", series_suffix);
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
      // Named as the restart file is (no "./" where it has no folder).
      const std::string older = series + strf("%05d", it->first) + series_suffix;
      if (it->first < before && std::filesystem::is_regular_file(older, ec)) text += older + '\n';
    }
  }
  int32_t n = static_cast<int32_t>(text.size());
  MPI_Bcast(&n, 1, MPI_INT32_T, 0, vork_comm);
  text.resize(static_cast<std::size_t>(n));
  if (n > 0) MPI_Bcast(text.data(), n, MPI_CHAR, 0, vork_comm);
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// What to do instead of a restart from the unusable checkpoint `name`: restart from the newest
// older checkpoint that passes the same checks (from there the run writes every later file
// again, and the folder ends as one run's), or, when none does, run the case from its start
// into an empty folder. Collective.
std::string restart_way_on(const case_t& c, const std::string& name, bool same_mesh) {
  bool numbered = false;
  for (const std::string& older : older_checkpoints(c, name, numbered))
    if (!restart_fault(c.checkpoint, older, same_mesh))
      return "Restart from " + older + ", the newest " +
             (numbered ? "checkpoint before it" : "numbered checkpoint") +
             " that this case can restart from: the run from there writes every later file again";
  return std::string(numbered ? "No checkpoint before it" : "No numbered checkpoint") +
         " is one this case can restart from: run the case from its start without "
         "case.restart_file, into an empty output directory (a run from the start adds its "
         "rows to the tables it finds there)";
}

// Step 20: the output directory, "/"-terminated; rank 0 creates it, and the others wait for
// it, since the partitions file that follows is opened by every rank on its own. Temporary
// files that stopped writes left there go: a restarted series has other names and would
// never reuse them.
void setup_output_directory(case_t& c) {
  json_get_or_default_string(c.params, "case.output_directory", c.output_directory, "");
  // Every output of the run lands here: a directory that cannot be made stops the set-up on
  // every rank, before anything else is written.
  c.output_directory = make_output_directory(c.output_directory);
  remove_staged_leftovers(c.output_directory);
  MPI_Barrier(vork_comm);
  // A restart checkpoint that is missing, a directory, damaged or not of this case stops the
  // run before it writes anything, saying what to restart from; the restart reads it once the
  // set-up has passed and its files are written.
  if (case_restart_requested(c.params)) {
    std::string restart_file;
    json_get_string(c.params, "case.restart_file", restart_file);
    const std::string name(trim_trailing(restart_file));
    const fatal_context_t where(case_restart_file_context(name));
    file_t f;
    f.init(name);
    const auto* chkp = dynamic_cast<const chkp_file_t*>(f.file_type());
    if (chkp == nullptr) {
      f.file_type()->check_exists();
      return;
    }
    chkp->check_readable();
    // Onto another mesh the element count is the previous mesh's, which the read compares.
    const json_file* mesh_file = json_find(c.params, "case.restart_mesh_file");
    const bool same_mesh =
        mesh_file == nullptr ||
        (mesh_file->is_string() && text_blank(mesh_file->get_ref<const std::string&>()));
    if (const std::optional<chkp_fault_t> fault = restart_fault(c.checkpoint, name, same_mesh)) {
      std::optional<fatal_context_t> inner;
      if (!fault->context.empty()) inner.emplace(fault->context);
      vork_error(fault->message + ". " + restart_way_on(c, name, same_mesh));
    }
  }
}

// Step 21: the owner rank of every element, as a legacy VTK file, a file per rank on several;
// a stop of the first step, or a write that fails on one rank, leaves no rank's file behind.
void write_partitions(case_t& c) {
  mesh_fld_t owner;
  owner.init(c.mesh, "MPI_Rank");
  for (int32_t e = 0; e < owner.size(); ++e) owner[e] = static_cast<int32_t>(pe_rank);
  vtk_file_t f;
  f.init(c.output_directory + "partitions.vtk");
  f.write_on_every_rank(std::as_const(owner));
  owner.free();
}

// The value at `key` of a schedule in control `mode`, read as the schedules read it: an integer
// or constant for "tsteps" and "nsamples", a real or constant for "simulationtime"; other
// modes read none (0).
double schedule_value(const json_file& params, std::string_view mode, const char* key) {
  if (mode == "tsteps" || mode == "nsamples") {
    int32_t n = 0;
    json_get_or_lookup_integer(params, key, n);
    return static_cast<double>(n);
  }
  double value = 0.0;
  if (mode == "simulationtime") json_get_or_lookup_double(params, key, value);
  return value;
}

// The output settings that steps 22-29 take, checked before the output directory and the
// partitions file are written. Only keys given are checked: the defaults are valid. A value is
// read as its step reads it, so a constant's name is checked by the constant's value.
void check_output_settings(const json_file& params) {
  const auto word = [&](const char* key, std::initializer_list<std::string_view> words,
                        const char* rule) {
    if (json_find(params, key) == nullptr) return;
    std::string s;
    json_get_string(params, key, s);
    if (std::find(words.begin(), words.end(), trim_trailing(s)) == words.end())
      json_stop_bad_value(params, key, s, rule);
  };
  const auto value = [&](const char* control, const char* key) {
    if (json_find(params, control) == nullptr) return;
    std::string mode;
    json_get_string(params, control, mode);
    const double v = schedule_value(params, trim_trailing(mode), key);
    if (v < 0.0) json_stop_bad_value(params, key, v, "zero or positive");
    // A count of samples over the run: the schedule stops on none.
    time_based_controller_t::check_count(params, control, mode, key, v);
  };
  word("case.output_precision", {"single", "double"}, "\"single\" or \"double\"");
  // "adios2" and "vtkhdf" are known words, but need libraries this build lacks.
  word("case.fluid.output_format", {"fld", "nek5000", "adios2", "vtkhdf"},
       "\"fld\", \"nek5000\", \"adios2\" or \"vtkhdf\"");
  if (json_find(params, "case.fluid.output_format") != nullptr) {
    std::string format;
    json_get_string(params, "case.fluid.output_format", format);
    refuse_unbuilt_field_format(params, "case.fluid.output_format", format);
  }
  // The schedule words, refused in their owners' words with the key and its value.
  if (json_find(params, "case.fluid.output_control") != nullptr) {
    std::string mode;
    json_get_string(params, "case.fluid.output_control", mode);
    const std::string_view m = trim_trailing(mode);
    if (m != "org" && m != "never" && m != "tsteps" && m != "nsamples" && m != "simulationtime")
      vork_error("Unknown output control type for the fluid: " + std::string(m) + ". " +
                 json_bad_value_text(params, "case.fluid.output_control", mode,
                                     "\"org\", \"never\", \"tsteps\", \"nsamples\" or "
                                     "\"simulationtime\""));
  }
  value("case.fluid.output_control", "case.fluid.output_value");
  const json_file* checkpoints = json_find(params, "case.output_checkpoints");
  if (checkpoints == nullptr || !checkpoints->is_boolean() || !checkpoints->get<bool>()) return;
  word("case.checkpoint_format", {"chkp", "hdf5"}, "\"chkp\" or \"hdf5\"");
  if (json_find(params, "case.checkpoint_format") != nullptr) {
    // Known, but its writer stops at the first checkpoint, after the first outputs.
    std::string format;
    json_get_string(params, "case.checkpoint_format", format);
    if (trim_trailing(format) == "hdf5")
      vork_error("Vork needs to be built with HDF5 support: " +
                 json_bad_value_text(params, "case.checkpoint_format", format,
                                     "\"chkp\" in this build"));
  }
  if (json_find(params, "case.checkpoint_control") != nullptr) {
    std::string mode;
    json_get_string(params, "case.checkpoint_control", mode);
    // "org" takes the fluid's schedule, as for every output.
    if (trim_trailing(mode) != "org")
      time_based_controller_t::check_word(params, "case.checkpoint_control", mode);
  }
  value("case.checkpoint_control", "case.checkpoint_value");
}

// The keys the loop reads later (at a restart, at the end of the run), read here with the
// loop's getters when given (so no default is written early): a value of the wrong kind then
// stops before anything is written.
void check_loop_settings(json_file& params) {
  std::string text;
  bool flag = false;
  double real = 0.0;
  if (json_find(params, "case.restart_mesh_file") != nullptr)
    json_get_or_default_string(params, "case.restart_mesh_file", text, "");
  if (json_find(params, "case.mesh2mesh_tolerance") != nullptr) {
    json_get_or_default_double(params, "case.mesh2mesh_tolerance", real, 0.0);
    // The point search onto the checkpoint's mesh takes it as its tolerance.
    global_interpolation_check_tolerance(params, "case.mesh2mesh_tolerance", real);
  }
  // The checkpoint's mesh serves a restart only, the tolerance only that mesh: checked above
  // all the same, unused they are warned about as an unread key is.
  const bool restart = case_restart_requested(params);
  // The restart reads it after the set-up: a file it cannot open stops here, before any write.
  if (restart && !text_blank(text)) {
    const fatal_context_t where("case.restart_mesh_file = " + json_file(text).dump() +
                                ", the mesh the checkpoint was written on");
    file_check_mesh_format(trim_trailing(text));
    stop_unless_readable_on_rank0(std::string(trim_trailing(text)));
  }
  if (!restart && json_find(params, "case.restart_mesh_file") != nullptr)
    vork_log.warning("case.restart_mesh_file is not read: it serves a restart only "
                     "(case.restart_file)");
  if ((!restart || text_blank(text)) &&
      json_find(params, "case.mesh2mesh_tolerance") != nullptr)
    vork_log.warning("case.mesh2mesh_tolerance is not read: it serves a restart onto another "
                     "mesh only (case.restart_file and case.restart_mesh_file)");
  if (json_find(params, "case.output_at_end") != nullptr)
    json_get_or_default_logical(params, "case.output_at_end", flag, true);
}

// Step 28: when the fluid fields are written.
void schedule_fluid_output(case_t& c) {
  std::string control;
  json_get_string(c.params, "case.fluid.output_control", control);
  // Under "org" and "never" a given case.fluid.output_value is not read, and is reported so.
  const std::string mode(trim_trailing(control));
  if (mode == "org") {
    int32_t count = 0;
    json_get_or_lookup_integer(c.params, "case.nsamples", count);
    time_based_controller_t::check_count(c.params, "case.fluid.output_control", "nsamples",
                                         "case.nsamples", count);
    c.output_controller.add(c.fluid_output, static_cast<double>(count), "nsamples");
  } else if (mode == "never") {
    c.output_controller.add(c.fluid_output, 0.0, "never");
  } else if (mode == "tsteps" || mode == "nsamples" || mode == "simulationtime") {
    c.output_controller.add(c.fluid_output,
                            schedule_value(c.params, mode, "case.fluid.output_value"), mode);
  } else {
    // A run that would write no fields at all is stopped, as an unknown checkpoint control is.
    vork_error("Unknown output control type for the fluid: " + mode);
  }
}

// Step 29: the checkpoint output and its schedule.
void setup_checkpoints(case_t& c) {
  bool enabled = false;
  json_get_logical(c.params, "case.output_checkpoints", enabled);
  // Off, the checkpoint keys given are not read, and are reported so; but the format serves
  // the checkpoint that a run stopped early writes without the end's outputs (joblimit.chkp).
  if (!enabled) {
    const json_file* at_end = json_find(c.params, "case.output_at_end");
    if (at_end != nullptr && at_end->is_boolean() && !at_end->get<bool>())
      json_note_ignored(c.params, "case.checkpoint_format");
    return;
  }
  std::string name, format, control;
  json_get_or_default_string(c.params, "case.checkpoint_filename", name, "fluid");
  json_get_or_default_string(c.params, "case.checkpoint_format", format, "chkp");
  c.checkpoint_output.init(c.checkpoint, name, c.output_directory, trim_trailing(format));
  json_get_string(c.params, "case.checkpoint_control", control);
  const std::string mode(trim_trailing(control));
  const double value = schedule_value(c.params, mode, "case.checkpoint_value");
  // The first checkpoint is due just after the start, not at it.
  c.output_controller.add(c.checkpoint_output, value, mode, 2.220446049250313e-16);
  c.output_controller.claim(c.checkpoint_output.output_file, "case.checkpoint_filename");
}

}  // namespace

std::string case_restart_file_context(std::string_view name) {
  return "the restart file " + std::string(name) +
         " of case.restart_file, which must be a checkpoint (.chkp)";
}

bool case_restart_requested(const json_file& params) {
  const json_file* node = json_find(params, "case.restart_file");
  if (node == nullptr) return false;
  if (!node->is_string()) return true;  // the restart's string getter names the fault
  return !text_blank(node->get_ref<const std::string&>());
}

int64_t json_text_depth(std::string_view text) {
  int64_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

namespace {
// Records where the parser gave up; builds nothing.
struct json_error_position : nlohmann::json_sax<json_file> {
  std::size_t position = 0;
  bool failed = false;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  std::string token;
  bool overflow = false;
  bool parse_error(std::size_t pos, const std::string& last_token,
                   const nlohmann::detail::exception& e) override {
    position = pos;
    failed = true;
    token = last_token;
    overflow = e.id == 406;  // out_of_range.406: a number the double cannot hold
    return false;
  }
};
}  // namespace

json_text_position json_syntax_error_at(std::string_view text) {
  json_error_position where;
  json_file::sax_parse(text, &where);
  if (!where.failed) return {};
  // `position` counts the bytes read, the offending one included.
  const std::size_t end = std::min(where.position, text.size());
  // Line and column (from 1) of the byte at offset `at`.
  const auto place = [text](std::size_t at) {
    int64_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at; ++i)
      if (text[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    return std::pair<int64_t, int64_t>{line, static_cast<int64_t>(at - line_start) + 1};
  };
  const auto [line, column] = end > 0 ? place(end - 1) : std::pair<int64_t, int64_t>{1, 1};
  json_text_position at{line, column, where.token, where.overflow};
  // A closing brace or bracket refused after a comma: the comma is the fault.
  if (end > 0 && (text[end - 1] == '}' || text[end - 1] == ']')) {
    std::size_t i = end - 1;
    while (i > 0 && std::string_view(" \t\r\n").find(text[i - 1]) != std::string_view::npos) --i;
    if (i > 0 && text[i - 1] == ',') {
      std::tie(at.comma_line, at.comma_column) = place(i - 1);
      at.token = std::string(1, text[end - 1]);
    }
  }
  return at;
}

std::string json_invalid_text(std::string_view what, const json_text_position& at) {
  std::string msg = std::string(what) + " is not valid JSON";
  if (at.comma_line > 0)
    return msg + ": line " + std::to_string(at.comma_line) + ", column " +
           std::to_string(at.comma_column) + ", a trailing comma (JSON takes none before the " +
           at.token + " at line " + std::to_string(at.line) + ", column " +
           std::to_string(at.column) + ").";
  if (at.line > 0) {
    msg += ": line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
    // A number the parser read whole: as written, so that it is found without counting
    // columns. Other faults show the place only (the parser's text there is a fragment).
    if (at.overflow && !at.token.empty()) {
      constexpr std::size_t shown = 40;
      msg += ", the number " +
             (at.token.size() > shown ? at.token.substr(0, shown - 3) + "..." : at.token) +
             ", which is beyond the range of 8-byte reals";
    }
  }
  return msg + ".";
}

json_repeated_key json_repeated_key_at(std::string_view text) {
  // One open object or array: its path, and where the reading stands in it.
  struct frame {
    bool object = false;
    std::string path;
    int64_t index = 0;     // arrays: the element being read
    bool want_key = true;  // objects: the next string is a key
    std::string key;       // objects: the key whose value is being read
    std::map<std::string, std::pair<int64_t, int64_t>, std::less<>> seen;  // key: line, column
  };
  std::vector<frame> open;
  const auto inner_path = [&open]() -> std::string {
    if (open.empty()) return "";
    const frame& f = open.back();
    if (!f.object) return f.path + "[" + std::to_string(f.index) + "]";
    return f.path.empty() ? f.key : f.path + "." + f.key;
  };
  int64_t line = 1;
  std::size_t line_start = 0;
  // The text parses: a string holds no raw line break, and every bracket is matched.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      line_start = i + 1;
    } else if (c == '{' || c == '[') {
      frame f;
      f.object = c == '{';
      f.path = inner_path();
      open.push_back(std::move(f));
    } else if ((c == '}' || c == ']') && !open.empty()) {
      open.pop_back();
    } else if (c == ',' && !open.empty()) {
      if (open.back().object)
        open.back().want_key = true;
      else
        ++open.back().index;
    } else if (c == ':' && !open.empty()) {
      open.back().want_key = false;
    } else if (c == '"') {
      const std::size_t start = i;
      for (bool escaped = false; ++i < text.size();) {
        if (escaped)
          escaped = false;
        else if (text[i] == '\\')
          escaped = true;
        else if (text[i] == '"')
          break;
      }
      if (open.empty() || !open.back().object || !open.back().want_key) continue;
      const std::string_view raw = text.substr(start, i + 1 - start);
      frame& f = open.back();
      f.key = raw.find('\\') == std::string_view::npos
                  ? std::string(raw.substr(1, raw.size() - 2))
                  : nlohmann::json::parse(raw).get<std::string>();
      const std::pair<int64_t, int64_t> at{line, static_cast<int64_t>(start - line_start) + 1};
      const auto [first, fresh] = f.seen.emplace(f.key, at);
      if (!fresh)
        return {inner_path(), first->second.first, first->second.second, at.first, at.second};
    }
  }
  return {};
}

std::string json_repeated_key_text(std::string_view what, const json_repeated_key& k) {
  return std::string(what) + " gives " + k.path + " twice, at line " +
         std::to_string(k.first_line) + ", column " + std::to_string(k.first_column) +
         " and at line " + std::to_string(k.line) + ", column " + std::to_string(k.column) +
         ": each key of an object is given once.";
}

void case_init_from_file(case_t& c, std::string_view case_file) {
  const std::string name(trim_trailing(case_file));
  // Every rank checks, so no rank waits in the broadcast below for a rank that stopped.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec))
    vork_error("The case file " + name + " does not exist." +
               (std::filesystem::is_directory(name, ec) ? " " + name + " is a directory." : ""));
  set_case_file(name);

  vork_log.section("Case");
  vork_log.message("Reading case file " + name, LOG_LEVEL_ALWAYS);

  std::string text;
  int32_t ok = 1;
  if (pe_rank == 0) {
    std::ifstream in(name);
    std::stringstream ss;
    ss << in.rdbuf();
    if (json_text_depth(ss.str()) > max_case_depth) {
      ok = 2;
    } else {
      auto doc = json_file::parse(ss.str(), nullptr, false);
      if (doc.is_discarded()) {
        ok = 0;
        text = json_invalid_text("The case file " + name, json_syntax_error_at(ss.str()));
      } else if (const json_repeated_key k = json_repeated_key_at(ss.str()); k.line > 0) {
        // The parser keeps the last value of a repeated key: a value the user cannot see.
        ok = 0;
        text = json_repeated_key_text("The case file " + name, k);
      } else {
        text = doc.dump();
      }
    }
  }
  MPI_Bcast(&ok, 1, MPI_INT32_T, 0, vork_comm);
  if (ok == 2)
    vork_error("The case file " + name + " is nested deeper than " +
               std::to_string(max_case_depth) + " levels.");
  // The document, or the report of where it does not parse.
  int64_t len = static_cast<int64_t>(text.size());
  MPI_Bcast(&len, 1, MPI_INT64_T, 0, vork_comm);
  text.resize(static_cast<size_t>(len));
  MPI_Bcast(text.data(), static_cast<int>(len), MPI_CHAR, 0, vork_comm);
  if (ok == 0) vork_error(text);
  c.params = json_file::parse(text);

  case_init_common(c);
}

void case_init_from_json(case_t& c, const json_file& json) {
  vork_log.section("Case");
  vork_log.message("Creating case from JSON object", LOG_LEVEL_ALWAYS);
  set_case_file("");
  c.params = json;
  case_init_common(c);
}

void case_setup_guarded(const std::function<void()>& setup) {
  std::string what;
  try {
    setup();
    return;
  } catch (const nlohmann::json::exception& e) {
    // Every rank reads the same case, so every rank gets here alike.
    what = e.what();
  }
  vork_error("The case set-up could not read a value of the case file: " + what);
}

void case_init_common(case_t& c) {
  overset_take_searches();  // only this case's conditions count
  // The run's record of unconverged solves starts here: the set-up solves (base shapes, a
  // filtered indicator) count with the steps'.
  nonconvergence_reset();
  // What the parts write as they are set up waits until the whole set-up has passed.
  vork_set_up_outputs.clear();
  vork_set_up_outputs.hold();
  // Every key of the file counts as unread until something reads it.
  json_track_reads(c.params);
  // 1-3: hooks, the defaults switch, constants.
  user_intf_init(c.user);
  c.user.startup(c.params);
  // Every key is a path below "case": another kind would first surface as a default that
  // cannot be written, naming a key the case file never held.
  if (!c.params.is_object() || (c.params.contains("case") && !c.params["case"].is_object()))
    vork_error("Parameter case must be an object");
  // The user's own settings, for user code to read its keys from.
  json_check_object(c.params, "case.user");
  if (json_find(c.params, "case.no_defaults") != nullptr)
    json_get_logical(c.params, "case.no_defaults", json_no_defaults);
  register_constants(c.params);

  // 4-8: mesh, time state, point zones.
  setup_mesh(c);
  c.user.mesh_setup(c.mesh, c.time);
  json_file time_params;
  json_get_subdict(c.params, "case.time", time_params);
  if (!time_params.is_object()) vork_error("Parameter case.time must be an object");
  c.time.init_from_json(time_params, case_restart_requested(c.params));
  {
    // The loop builds its step controller from "case.time" again; built here from the copy,
    // its settings stop the run before anything is written.
    time_step_controller_t settings;
    settings.init(time_params);
    // Before anything that couples the cases of the job (the overset interfaces at the
    // fluid's boundary set-up, the shared step in the loop): they must agree to couple.
    case_coupling_agree(case_statement(case_file_name(), c.params, c.time, settings));
  }
  // The point zones are the first to build a function space of this order.
  int32_t order = 0;
  json_get_or_lookup_integer(c.params, "case.numerics.polynomial_order", order);
  if (order < 1 || order > speclib_max_points - 1)
    json_stop_bad_value(c.params, "case.numerics.polynomial_order", order,
                        "1 to " + std::to_string(speclib_max_points - 1));
  check_dealiased_order(c.params, order);
  check_memory(c, order);
  vork_point_zone_registry.init(c.params, c.mesh);

  // 9-13: the fluid scheme on the checkpoint record that shares the time lags.
  std::string scheme;
  json_get_string(c.params, "case.fluid.scheme", scheme);
  fluid_scheme_base_factory(c.fluid, trim_trailing(scheme), "case.fluid.scheme");
  const int32_t lx = order + 1;
  c.checkpoint.init();
  c.checkpoint.tlag = c.time.tlag.data();
  c.checkpoint.dtlag = c.time.dtlag.data();
  c.checkpoint.tstep = &c.time.tstep;
  c.fluid->init(c.mesh, lx, c.params, c.user, c.checkpoint);
  vork_scratch_registry.set_dofmap(c.fluid->dofmap);

  // 14-15: scalars.
  setup_scalars(c);
  // Every overset condition of every case is finalized: none may couple to nothing.
  overset_stop_on_missed(overset_take_searches());
  check_source_term_fields(c);

  // 16-19: initial condition, lags, validation.
  setup_fluid_ic(c);
  if (auto* pnpn = dynamic_cast<fluid_pnpn_t*>(c.fluid.get())) {
    pnpn->u_lag.set(*pnpn->u);
    pnpn->v_lag.set(*pnpn->v);
    pnpn->w_lag.set(*pnpn->w);
  }
  c.fluid->validate();
  setup_scalar_ics(c);

  case_init_outputs(c);
  vork_log.end_section();
}

void case_init_outputs(case_t& c) {
  // 20-27: output directory, partitions, the fluid output.
  check_output_settings(c.params);
  check_loop_settings(c.params);
  setup_output_directory(c);
  bool partitions = false;
  json_get_or_default_logical(c.params, "case.output_partitions", partitions, false);
  // With the set-up's other files, once the whole set-up has passed.
  if (partitions) vork_set_up_outputs.write("partitions.vtk", [&c] { write_partitions(c); });
  std::string precision_word;
  json_get_or_default_string(c.params, "case.output_precision", precision_word, "single");
  const int32_t precision = trim_trailing(precision_word) == "double" ? 8 : 4;
  int32_t layout = 1;
  json_get_or_lookup_or_default_integer(c.params, "case.output_layout", layout, 1);
  std::string out_name, out_format;
  bool mesh_in_all = false, ale = false, subdivide = false;
  json_get_or_default_string(c.params, "case.fluid.output_filename", out_name, "field");
  json_get_or_default_string(c.params, "case.fluid.output_format", out_format, "fld");
  json_get_or_default_logical(c.params, "case.fluid.output_mesh_in_all_files", mesh_in_all,
                              false);
  json_get_or_default_logical(c.params, "case.fluid.ale.enabled", ale, false);
  if (ale) mesh_in_all = true;  // a moving mesh goes into every file
  c.output_controller.init(c.time.end_time);
  // The files the parts write once the set-up has passed (the partitions, a moving body's base
  // shape, the boundary codes, ...): no output may write over them, nor they over each other.
  if (partitions) {
    file_t file;
    file.init(c.output_directory + "partitions.vtk");
    c.output_controller.claim_set_up_file(file, "case.output_partitions");
  }
  for (const set_up_outputs_t::named_file_t& f : vork_set_up_outputs.named_files()) {
    file_t file;
    file.init((f.in_output_directory ? c.output_directory : std::string()) + f.name);
    c.output_controller.claim_set_up_file(file, f.key);
  }
  // Whether the end writes every output (read again there); no default is added here.
  c.output_controller.output_at_end = true;
  if (json_find(c.params, "case.output_at_end") != nullptr)
    json_get_or_default_logical(c.params, "case.output_at_end", c.output_controller.output_at_end,
                                true);
  fluid_output_fields_t fields{c.fluid->u, c.fluid->v, c.fluid->w, c.fluid->p, nullptr};
  c.scalar_fields.free();
  if (!c.scalars.schemes.empty()) {
    c.scalar_fields.init(static_cast<int32_t>(c.scalars.schemes.size()));
    for (std::size_t i = 0; i < c.scalars.schemes.size(); ++i)
      c.scalar_fields.assign_to_field(static_cast<int32_t>(i), *c.scalars.schemes[i].scheme->s);
  }
  if (dynamic_cast<fluid_scheme_compressible_ns_t*>(c.fluid.get()) != nullptr)
    fields.rho = c.fluid->rho;  // the density is a field of compressible flow only
  c.fluid_output.init(precision, fields,
                      c.scalar_fields.size() > 0 ? &c.scalar_fields : nullptr, out_name, c.output_directory,
                      trim_trailing(out_format), layout, mesh_in_all);
  json_get_or_default_logical(c.params, "case.fluid.output_subdivide", subdivide, false);
  c.fluid_output.output_file.set_subdivide(subdivide);

  // 28-30: schedules and the job time limit. An output takes its files once its schedule is
  // known: one that can never write takes none.
  schedule_fluid_output(c);
  c.output_controller.claim(c.fluid_output.output_file, "case.fluid.output_filename");
  setup_checkpoints(c);
  if (json_find(c.params, "case.job_timelimit") != nullptr) {
    std::string limit;
    json_get_string(c.params, "case.job_timelimit", limit);
    // White space alone, of any kind, is no limit, as "" is.
    if (text_blank(limit)) limit.clear();
    double seconds = 0.0;
    {
      const fatal_context_t where("case.job_timelimit = \"" + std::string(trim_trailing(limit)) +
                                  "\", a duration: seconds, M:S, H:M:S or D-H:M:S");
      read_duration_scalar(limit, seconds);
    }
    // The timer counts whole seconds: a limit under one would be no limit at all, and a
    // fraction is dropped, which the log says.
    if (seconds > 0.0 && seconds < 1.0)
      vork_error("The job time limit is counted in whole seconds. " +
                 json_bad_value_text(c.params, "case.job_timelimit", limit,
                                     "0 (no limit) or at least 1 second"));
    if (seconds != std::trunc(seconds) && seconds < 2147483647.0)
      vork_log.warning("case.job_timelimit = \"" + std::string(trim_trailing(limit)) +
                       "\" is read as " + std::to_string(static_cast<int64_t>(seconds)) +
                       " s: the job time limit is counted in whole seconds");
    jobctrl_set_time_limit_str(limit);
  }
}

namespace {
// What a field a part reads must be, where the case driver alone runs it.
constexpr std::string_view set_up_field =
    "a field the set-up registers, such as the nut_field of an les_model component";
}  // namespace

void case_check_without_user_code(const case_t& c) {
  if (const json_file* list = json_find(c.params, "case.simulation_components");
      list != nullptr && list->is_array()) {
    for (int32_t i = 0; i < static_cast<int32_t>(list->size()); ++i) {
      json_file item;
      json_extract_item_from_array(*list, i, item);
      const json_file* user = json_find(item, "is_user");
      if (user != nullptr && user->is_boolean() && user->get<bool>())
        vork_error("Simulation component not initialized. " +
                   json_bad_value_text(item, "is_user", true,
                                       "false: no user code runs in the case driver to place "
                                       "the component"));
    }
  }
  // Entries of a list whose "type" is one of `words`: conditions and terms whose values only
  // user code gives.
  const auto each_of_type = [](const json_file& owner, std::string_view key,
                               std::initializer_list<std::string_view> words, const auto& refuse) {
    const json_file* list = json_find(owner, key);
    if (list == nullptr || !list->is_array()) return;
    for (int32_t i = 0; i < static_cast<int32_t>(list->size()); ++i) {
      json_file item;
      json_extract_item_from_array(*list, i, item);
      const json_file* type = json_find(item, "type");
      if (type == nullptr || !type->is_string()) continue;
      const std::string word(trim_trailing(type->get<std::string>()));
      if (std::find(words.begin(), words.end(), word) != words.end()) refuse(item, word);
    }
  };
  const auto user_condition = [](const json_file& item, const std::string& word) {
    vork_error("User boundary conditions take their values from user code, which the case "
               "driver does not run. " +
               json_bad_value_text(item, "type", word,
                                   "a condition with its values in the case file (or give the "
                                   "values from a program built on the library)"));
  };
  each_of_type(c.params, "case.fluid.boundary_conditions",
               {"user_velocity", "outflow+user", "normal_outflow+user", "user_pressure"},
               user_condition);
  if (json_find(c.params, "case.scalar") != nullptr) {
    each_of_type(c.params, "case.scalar.boundary_conditions", {"user_dirichlet", "user_neumann"},
                 user_condition);
  } else if (const json_file* scalars = json_find(c.params, "case.scalars");
             scalars != nullptr && scalars->is_array()) {
    for (int32_t i = 0; i < static_cast<int32_t>(scalars->size()); ++i) {
      json_file entry;
      json_extract_item_from_array(*scalars, i, entry);
      each_of_type(entry, "boundary_conditions", {"user_dirichlet", "user_neumann"},
                   user_condition);
    }
  }
  // The sponge's fringe is a field that only user code fills.
  each_of_type(c.params, "case.fluid.source_terms", {"sponge"},
               [](const json_file& item, const std::string&) {
    std::string fringe = "sponge_fringe";
    if (const json_file* f = json_find(item, "fringe_registry_name"); f != nullptr && f->is_string())
      fringe = std::string(trim_trailing(f->get<std::string>()));
    if (vork_registry.field_exists(fringe)) return;
    vork_error("SPONGE: No fringe field set (" + fringe + " not found): " +
               json_bad_value_text(item, "type", "sponge",
                                   "a source term the case driver can run: the fringe field is "
                                   "made by user code, which the case driver does not run"));
  });
  // The fields are read at every step; nothing registers them after the set-up. A name read
  // at `key` names a field, and a blank one none; a key not given names none.
  const auto registered = [](const json_file& json, std::string_view key, std::string_view name,
                             std::string_view rule = set_up_field, bool given = true) {
    const std::string n(trim_trailing(name));
    if (text_blank(n) && given) json_stop_bad_value(json, key, n, "a field name, not blank");
    if (text_blank(n) || vork_registry.field_exists(n)) return;
    vork_error("Field " + n + " could not be found in the registry: " +
               json_bad_value_text(json, key, n, rule));
  };
  // The temperature that a stratified wall model or vreman's buoyancy correction reads.
  const char* const temperature = "the name of a scalar of the case, its temperature";
  for (int32_t i = 0; c.fluid && i < c.fluid->velocity_bcs.size(); ++i) {
    const auto* bc = dynamic_cast<const wall_model_bc_t*>(&c.fluid->velocity_bcs.get(i));
    const auto* m = bc == nullptr ? nullptr
                                  : dynamic_cast<const stratified_wall_model_t*>(
                                        bc->wall_model.get());
    if (m != nullptr && !m->scalar_key.empty())
      registered(json_file(), m->scalar_key, m->scalar_name, temperature);
  }
  for (const simulation_component_wrapper_t& w : vork_simcomps.simcomps) {
    const auto* les = dynamic_cast<const les_simcomp_t*>(w.simcomp.get());
    const auto* v = les == nullptr ? nullptr : dynamic_cast<const vreman_t*>(les->model.get());
    if (v != nullptr && v->buoyancy_correction && !v->scalar_key.empty())
      registered(json_file(), v->scalar_key, v->scalar_field, temperature);
    // The Deardorff model reads the temperature and the subgrid kinetic energy it is the
    // eddy viscosity of: both are scalars the case transports.
    const auto* d = les == nullptr ? nullptr : dynamic_cast<const deardorff_t*>(les->model.get());
    if (d != nullptr && !d->temperature_key.empty())
      registered(json_file(), d->temperature_key, d->temperature_field_name, temperature);
    if (d != nullptr && !d->tke_key.empty())
      registered(json_file(), d->tke_key, d->tke_field_name,
                 "the name of a scalar of the case, its subgrid kinetic energy");
  }
  if (const auto* f = dynamic_cast<const fluid_scheme_incompressible_t*>(c.fluid.get()))
    registered(c.params, "case.fluid.nut_field", f->nut_field_name, set_up_field,
               json_find(c.params, "case.fluid.nut_field") != nullptr);
  const json_file* one = json_find(c.params, "case.scalar");
  const json_file* list = one == nullptr ? json_find(c.params, "case.scalars") : nullptr;
  for (std::size_t i = 0; i < c.scalars.schemes.size(); ++i) {
    json_file entry;
    if (one != nullptr)
      entry = *one;
    else if (list != nullptr && list->is_array() && i < list->size())
      json_extract_item_from_array(*list, static_cast<int32_t>(i), entry);
    const scalar_scheme_t& s = *c.scalars.schemes[i].scheme;
    // An eddy diffusivity reads one of the two, as alphat.nut_dependency says.
    const json_file* dependency = json_find(entry, "alphat.nut_dependency");
    const bool on_nut = dependency != nullptr && dependency->is_boolean() && dependency->get<bool>();
    const bool alphat = json_find(entry, "alphat") != nullptr;
    registered(entry, "alphat.nut_field", s.nut_field, set_up_field, alphat && on_nut);
    registered(entry, "alphat.alphat_field", s.alphat_field, set_up_field, alphat && !on_nut);
  }
}

void case_report_unread_keys(const case_t& c, bool near_only) {
  for (const json_unread_key& k : json_unread_keys(c.params, {"case.user"})) {
    if (near_only && k.suggestion.empty()) continue;
    // A key may hold any character: the log shows its control characters escaped.
    if (k.suggestion.empty())
      vork_log.warning(text_escaped(k.path) + " is not read.");
    else
      vork_log.warning(text_escaped(k.path) + " is not read; did you mean " +
                       text_escaped(k.suggestion) + "?");
  }
}

void case_free(case_t& c) {
  vork_set_up_outputs.clear();
  vork_start_files.close();
  c.scalars.free();
  c.scalar_fields.free();
  c.scalar_params = json_file();
  if (c.fluid) {
    c.fluid->free();
    c.fluid.reset();
  }
  c.mesh.free();
  c.fluid_output.free();
  c.checkpoint_output.free();
  c.output_controller.free();
  c.output_directory.clear();
}

}  // namespace vork
