/*
 * Fills a scalar field with its starting values and makes them agree on shared points. The
 * built-in entry point picks a kind from the trimmed type, reads that kind's settings from the
 * case object and hands them to one helper that logs and writes the field. The user entry point
 * wraps the field in a one-entry list and lets the hook write it. Both then run the same averaging
 * step, which has to come last because it works on the values already in the field.
 */
#include "scalar/scalar_ic.hpp"

#include <string>
#include <vector>

#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "io/import_field_utils.hpp"
#include "math/math.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// The scientific form in 12 characters; a negative value takes the 13 it needs instead of
// turning into asterisks.
std::string sci12(double v) { return fmt_sci(v, v < 0.0 ? 13 : 12, 6); }

// The sum leaves the total of all copies in each copy, and the inverse multiplicity turns it into
// their mean. Three copies holding 1, 2 and 3 become 6 and then 6 * 1/3 = 2. A point with a single
// copy keeps its value.
void set_scalar_ic_common(field_t& s, coef_t& coef, gs_t& gs) {
  const int32_t n = s.size();
  gs.op_fld(s, GS_OP_ADD);
  col2(s.x(), coef.mult.data(), n);
}

void set_scalar_ic_uniform(field_t& s, double value) {
  vork_log.message("Type : uniform");
  vork_log.message("Value: " + sci12(value));
  s = value;
}

// The base value goes into the whole field first, and the zone's points are then overwritten. In
// the other order the base value would wipe out the zone. On the zone's edge the later averaging
// can mix the two values where copies of a point differ.
void set_scalar_ic_point_zone(field_t& s, double base_value, std::string_view zone_name,
                              const point_zone_t& zone, double zone_value) {
  vork_log.message("Type       : point_zone");
  vork_log.message("Base value: " + sci12(base_value));
  vork_log.message("Zone name : " + std::string(trim_trailing(zone_name)));
  vork_log.message("Zone value: " + sci12(zone_value));
  set_scalar_ic_uniform(s, base_value);
  // A rank can hold no point of the zone; its field then stays at the base value.
  if (zone.size > 0) cfill_mask(s.x(), zone_value, s.size(), zone.mask.get(), zone.size);
}

void set_scalar_ic_fld(field_t& s, std::string_view file_name, bool interpolate,
                       std::string_view mesh_file_name, int32_t index, int32_t target_index,
                       json_file& interpolation, const std::string& key) {
  // Logged only when the chosen slot differs from the default index - 1: scalar 2 reading slot 1
  // is silent, scalar 2 reading slot 0 is reported.
  if (target_index != index - 1)
    vork_log.message("Loading scalar #" + std::to_string(target_index) + " into scalar #" +
                     std::to_string(index));
  // The importer names the file and the slots it holds; this names the setting that chose.
  const fatal_context_t where(
      "the initial condition of scalar " + std::to_string(index) + ": " + key + " = " +
      std::to_string(target_index) +
      " (0 reads the temperature slot T, 1 the scalar slot S01, 2 S02, ...)");
  // The list and the index vector run in parallel: entry 0 of the list is s, and entry 0 of the
  // indices is the slot to read into it.
  field_list_t targets;
  targets.init(1);
  targets.assign_to_field(0, s);
  const std::vector<int32_t> indices = {target_index};
  import_fields_from_json(file_name, interpolation, mesh_file_name, nullptr, nullptr, nullptr,
                          nullptr, nullptr, &targets, &indices, interpolate);
  targets.free();
  // The imported values are passed on to the device here, before the caller's gather-scatter works
  // on the field.
  s.copy_from(HOST_TO_DEVICE, true);
}

}  // namespace

void set_scalar_ic_int(field_t& s, coef_t& coef, gs_t& gs, std::string_view type,
                       json_file& params, int32_t index) {
  const std::string_view kind = trim_trailing(type);
  if (kind == "uniform") {
    double value = 0.0;
    json_get_or_lookup_double(params, "value", value);
    set_scalar_ic_uniform(s, value);
  } else if (kind == "point_zone") {
    double base_value = 0.0, zone_value = 0.0;
    std::string zone_name;
    json_get_or_lookup_double(params, "base_value", base_value);
    json_get_string(params, "zone_name", zone_name);
    json_get_or_lookup_double(params, "zone_value", zone_value);
    const point_zone_t& zone =
        vork_point_zone_registry.get_point_zone_named_at(params, "zone_name");
    set_scalar_ic_point_zone(s, base_value, zone_name, zone, zone_value);
  } else if (kind == "field") {
    std::string file_name, mesh_file_name;
    bool interpolate = false;
    int32_t target_index = 0;
    json_get_string(params, "file_name", file_name);
    json_get_or_default_logical(params, "interpolate", interpolate, false);
    json_get_or_default_string(params, "mesh_file_name", mesh_file_name, "none");
    // The slot the run's own field files hold this scalar in, so a run restarts its scalar
    // from a file it wrote.
    json_get_or_default_integer(params, "target_index", target_index, index - 1);
    json_file interpolation;
    json_get_subdict_or_empty(params, "interpolation", interpolation);
    import_note_interpolation_keys(params, interpolate);
    const fatal_context_t where(json_key_path(params, "file_name") + " = " + file_name);
    set_scalar_ic_fld(s, file_name, interpolate, mesh_file_name, index, target_index,
                      interpolation, json_key_path(params, "target_index"));
  } else {
    vork_error("Invalid initial condition: " +
               json_bad_value_text(params, "type", std::string(type),
                                   "\"uniform\", \"point_zone\" or \"field\", or \"user\" (a user hook)"));
  }
  // Reached by the three built-in kinds alike, since an unknown type has already stopped above.
  set_scalar_ic_common(s, coef, gs);
}

void set_scalar_ic_usr(std::string_view name, field_t& s, coef_t& coef, gs_t& gs,
                       user_initial_conditions_intf user_ic) {
  vork_log.message("Type: user");
  field_list_t fields;
  fields.init(1);
  fields.assign_to_field(0, s);
  user_ic(name, fields);
  set_scalar_ic_common(s, coef, gs);
  fields.free();
}

}  // namespace vork
