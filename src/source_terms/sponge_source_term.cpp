/*
 * Relaxes the velocity towards a base flow by adding a fringe-weighted difference to three
 * momentum right-hand-side fields. init reads the case settings and hands them to init_constant,
 * init_field or init_user, and each of these starts with init_common, which resets the term and
 * finds the velocity. The first two then register and fill the base flow themselves, while the
 * user variant leaves that to other code. Because such fields may appear late, the fringe and base
 * flow are resolved by name in the first compute, and later calls reuse the pointers.
 */
#include "source_terms/sponge_source_term.hpp"

#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "fluid/fluid_scratch.hpp"
#include "io/fld_list_output.hpp"
#include "io/import_field_utils.hpp"
#include "math/math.hpp"
#include "registries/registry.hpp"

namespace vork {

void sponge_source_term_t::init(json_file& json, const field_list_t& rhs_fields, coef_t& c,
                                std::string_view) {
  vork_log.section("SPONGE SOURCE TERM", LOG_LEVEL_DEBUG);
  bool dump = false;
  std::string dump_name, fringe_name, method, prefix;
  json_get_or_default_logical(json, "dump_fields", dump, false);
  json_get_or_default_string(json, "dump_file_name", dump_name, "spng_fields");
  if (!dump) json_note_unused(json, "dump_file_name");  // no dump is written
  json_get_or_default_string(json, "fringe_registry_name", fringe_name, "sponge_fringe");
  const auto amp =
      source_term_json_vector3(json, "amplitudes", "(SPONGE) Expected 3 elements for 'amplitudes'");
  const auto [start, end] = source_term_json_window(json);
  json_file baseflow;
  json_get_subdict(json, "baseflow", baseflow);
  json_get_string(baseflow, "method", method);
  json_get_or_default_string(json, "baseflow_registry_prefix", prefix, "sponge_bf");
  // Registry names: the fringe's field, and the base flow's <prefix>_u, _v and _w.
  json_check_registry_name(json, "fringe_registry_name", fringe_name);
  {
    // init_common trims the prefix before storing it, so the check has to use the trimmed form
    // too: a prefix of "bf " gives bf_u, bf_v and bf_w, the names register_baseflow builds and
    // compute looks up.
    const std::string p(trim_trailing(prefix));
    json_check_registry_name(json, "baseflow_registry_prefix", prefix,
                             std::vector<std::string>{p + "_u", p + "_v", p + "_w"});
  }
  const std::string_view m = trim_trailing(method);
  if (m == "constant") {
    std::vector<double> value;
    json_get_or_lookup_double_array(baseflow, "value", value);
    if (value.size() < 3)
      json_check_three(baseflow, "value", value, "(SPONGE) Expected 3 elements for 'value'",
                       "3 numbers (u, v, w)");
    init_constant(rhs_fields, c, start, end, amp, fringe_name, prefix, dump, dump_name,
                  {value[0], value[1], value[2]});
  } else if (m == "field") {
    std::string file_name, mesh_file_name;
    bool interpolate = false;
    json_get_string(baseflow, "file_name", file_name);
    json_get_or_default_logical(baseflow, "interpolate", interpolate, false);
    json_get_or_default_string(baseflow, "mesh_file_name", mesh_file_name, "none");
    json_file interpolation;
    json_get_subdict_or_empty(baseflow, "interpolation", interpolation);
    import_note_interpolation_keys(baseflow, interpolate);
    // Named so that it lives to the end of the branch and spans the import inside init_field; a
    // temporary would be destroyed before that call began.
    const fatal_context_t where(json_key_path(baseflow, "file_name") + " = " + file_name);
    init_field(rhs_fields, c, start, end, amp, fringe_name, prefix, dump, dump_name, file_name,
               interpolate, mesh_file_name, interpolation);
  } else if (m == "user") {
    init_user(rhs_fields, c, start, end, amp, fringe_name, prefix, dump, dump_name);
  } else {
    vork_error("(SPONGE) " + std::string(m) + " is not a valid method. " +
               json_bad_value_text(baseflow, "method", method,
                                   "\"constant\", \"field\" or \"user\""));
  }
  vork_log.end_section();
}

// Has to run before register_baseflow, which needs both the velocity's dofmap and the stored
// prefix. The call to free() comes first because it would otherwise wipe the names and pointers
// set here.
void sponge_source_term_t::init_common(const field_list_t& rhs_fields, coef_t& c, double start,
                                       double end, const std::array<double, 3>& amp,
                                       std::string_view fringe_name, std::string_view prefix,
                                       bool dump, std::string_view dump_name) {
  free();
  init_base(rhs_fields, c, start, end);
  // The kernel works on three components.
  if (rhs_fields.size() != 3) vork_error("Number of fields for the sponge source term must be 3.");
  amplitudes = amp;
  fringe_registry_name = std::string(trim_trailing(fringe_name));
  baseflow_registry_prefix = std::string(trim_trailing(prefix));
  dump_fields = dump;
  dump_file_name = std::string(trim_trailing(dump_name));
  // A term set up again looks its fields up again.
  first_compute = true;
  vork_log.message("Initializing sponge", LOG_LEVEL_DEBUG);
  vork_log.message("Pointing at fields u,v,w", LOG_LEVEL_DEBUG);
  // rhs_fields carries the forcing, not the velocity, so u, v and w come from the registry and
  // must be there before the term is initialised.
  u = &vork_registry.get_field_by_name("u");
  v = &vork_registry.get_field_by_name("v");
  w = &vork_registry.get_field_by_name("w");
}

// Leaves baseflow_set false and the base-flow pointers null, as free() set them; user code has
// until the first compute to register the three fields.
void sponge_source_term_t::init_user(const field_list_t& rhs_fields, coef_t& c, double start,
                                     double end, const std::array<double, 3>& amp,
                                     std::string_view fringe_name, std::string_view prefix,
                                     bool dump, std::string_view dump_name) {
  init_common(rhs_fields, c, start, end, amp, fringe_name, prefix, dump, dump_name);
}

void sponge_source_term_t::register_baseflow() {
  vork_log.message("Initializing bf fields", LOG_LEVEL_DEBUG);
  // The base flow is put on the velocity's dofmap, so its arrays match the velocity point by point
  // in compute.
  dofmap_t& dof = *u->dof();
  for (const char* c : {"_u", "_v", "_w"})
    json_add_new_field(baseflow_registry_prefix + c, dof, "the sponge term");
  u_bf = &vork_registry.get_field_by_name(baseflow_registry_prefix + "_u");
  v_bf = &vork_registry.get_field_by_name(baseflow_registry_prefix + "_v");
  w_bf = &vork_registry.get_field_by_name(baseflow_registry_prefix + "_w");
}

void sponge_source_term_t::init_constant(const field_list_t& rhs_fields, coef_t& c,
                                         double start, double end,
                                         const std::array<double, 3>& amp,
                                         std::string_view fringe_name, std::string_view prefix,
                                         bool dump, std::string_view dump_name,
                                         const std::array<double, 3>& value) {
  init_common(rhs_fields, c, start, end, amp, fringe_name, prefix, dump, dump_name);
  register_baseflow();
  *u_bf = value[0];
  *v_bf = value[1];
  *w_bf = value[2];
  baseflow_set = true;
}

void sponge_source_term_t::init_field(const field_list_t& rhs_fields, coef_t& c, double start,
                                      double end, const std::array<double, 3>& amp,
                                      std::string_view fringe_name, std::string_view prefix,
                                      bool dump, std::string_view dump_name,
                                      std::string_view file_name, bool interpolate,
                                      std::string_view mesh_file_name,
                                      json_file& interpolation) {
  init_common(rhs_fields, c, start, end, amp, fringe_name, prefix, dump, dump_name);
  register_baseflow();
  // The import writes through the three base-flow pointers, so the fields must be registered by
  // now.
  import_fields_from_json(file_name, interpolation, mesh_file_name, u_bf, v_bf, w_bf, nullptr,
                          nullptr, nullptr, nullptr, interpolate);
  baseflow_set = true;
}

// Adds amplitude * fringe * (base flow - velocity) at each point. With a base flow of 1.0, a
// velocity of 0.8, a fringe of 0.5 and an amplitude of 10, the work value goes from 0.2 to 0.1 and
// the forcing gains 1.0. Where the fringe is zero the forcing stays as it was.
void sponge_source_term_t::compute(const time_state_t& time) {
  if (first_compute) {
    const std::string names[3] = {baseflow_registry_prefix + "_u",
                                  baseflow_registry_prefix + "_v",
                                  baseflow_registry_prefix + "_w"};
    // The registry is asked again for every method, so the flag stored by init_constant or
    // init_field is replaced by what is actually found under the names.
    baseflow_set = vork_registry.field_exists(names[0]) && vork_registry.field_exists(names[1]) &&
                   vork_registry.field_exists(names[2]);
    if (!baseflow_set)
      vork_error("SPONGE: No baseflow set (searching for " + baseflow_registry_prefix + "_u)");
    if (!vork_registry.field_exists(fringe_registry_name))
      vork_error("SPONGE: No fringe field set (" + fringe_registry_name + " not found)");
    fringe = &vork_registry.get_field_by_name(fringe_registry_name);
    u_bf = &vork_registry.get_field_by_name(names[0]);
    v_bf = &vork_registry.get_field_by_name(names[1]);
    w_bf = &vork_registry.get_field_by_name(names[2]);
    // Cleared only once the lookups have succeeded; the dump below is therefore tried at most once
    // per initialisation.
    first_compute = false;
    if (dump_fields) {
      fld_file_output_t dump;
      // Slot 0 takes the fringe and slots 1 to 3 the base flow, stamped with the time of this
      // first call.
      dump.init(4, dump_file_name, 4);
      dump.fields.assign_to_field(0, *fringe);
      dump.fields.assign_to_field(1, *u_bf);
      dump.fields.assign_to_field(2, *v_bf);
      dump.fields.assign_to_field(3, *w_bf);
      dump.sample(time.t);
    }
  }
  // One scratch field is enough, since sub3 overwrites it for each component before it is read.
  scratch_fields<1> work;
  double* wk = work.x(0);
  const field_t* vel[3] = {u, v, w};
  const field_t* bf[3] = {u_bf, v_bf, w_bf};
  for (int k = 0; k < 3; ++k) {
    const int32_t n = fields.item_size(k);
    sub3(wk, bf[k]->x(), vel[k]->x(), n);
    col2(wk, fringe->x(), n);
    add2s2(fields.x(k), wk, amplitudes[k], n);
  }
}

// Drops the pointers but leaves the fields themselves registered, so a base flow made by this term
// stays available by name. The amplitudes, dump settings and first_compute keep their values here;
// init_common sets them anew.
void sponge_source_term_t::free() {
  free_base();
  u = v = w = nullptr;
  u_bf = v_bf = w_bf = nullptr;
  fringe = nullptr;
  baseflow_registry_prefix.clear();
  fringe_registry_name.clear();
  baseflow_set = false;
}

}  // namespace vork
