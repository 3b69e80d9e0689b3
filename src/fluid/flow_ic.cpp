/*
 * Fills the starting fields and then makes the velocity agree at points shared by elements.
 * set_flow_ic_int picks the kind, reads and checks its keys, and passes plain values to one helper
 * for each kind. The two user entry points wrap the fields in a list, so the hook writes straight
 * into them. Built-in kinds and hooks all finish in set_flow_ic_common, which has to run after the
 * last write to u, v and w.
 */
#include "fluid/flow_ic.hpp"

#include <array>
#include <initializer_list>
#include <cmath>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "fluid/flow_profile.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "io/import_field_utils.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

using vec3 = std::array<double, 3>;

// A logged number: d.ddddddE+xx in 12 columns; a negative one takes a thirteenth.
std::string number(double x) { return fmt_sci(x, x < 0.0 ? 13 : 12, 6); }

// The first three entries of the array (or constant) at `key`.
vec3 three_values(json_file& params, const char* key) {
  std::vector<double> a;
  json_get_or_lookup_double_array(params, key, a);
  // Further entries are ignored: [1, 2, 3, 4] gives 1, 2, 3.
  if (a.size() < 3)
    vork_error(std::string("Initial condition parameter ") + key + " must hold 3 values, not " +
               std::to_string(a.size()));
  return {a[0], a[1], a[2]};
}

// Replaces each velocity value by the mean over its copies, as a sum followed by a product with
// coef.mult. Two copies holding 1 and 3 sum to 4, and the factor 1/2 leaves 2 in both.
void set_flow_ic_common(field_t& u, field_t& v, field_t& w, coef_t& coef, gs_t& gs) {
  const int32_t n = u.size();
  // The sums treat each component on its own, so all three must lie between this rotation and the
  // one that undoes it. Moving a sum outside the pair would add components expressed in different
  // directions.
  rotate_cyc_f(u, v, w, 1, coef);
  gs.op_vector(u.x(), n, GS_OP_ADD);
  gs.op_vector(v.x(), n, GS_OP_ADD);
  gs.op_vector(w.x(), n, GS_OP_ADD);
  rotate_cyc_f(u, v, w, 0, coef);
  col2(u.x(), coef.mult.data(), n);
  col2(v.x(), coef.mult.data(), n);
  col2(w.x(), coef.mult.data(), n);
}

void set_flow_ic_uniform(field_t& u, field_t& v, field_t& w, const vec3& value) {
  vork_log.message("Type : uniform");
  vork_log.message("Value: [" + number(value[0]) + ", " + number(value[1]) + ", " +
                   number(value[2]) + "]");
  u = value[0];
  v = value[1];
  w = value[2];
}

// The list handed to a user hook: the fields themselves, in order.
field_list_t hook_list(std::initializer_list<field_t*> fields) {
  field_list_t list;
  for (field_t* f : fields) list.append(*f);
  return list;
}

// A component counts as zero below 2^-52 in magnitude.
bool zero(double x) { return std::abs(x) < 2.220446049250313e-16; }

void set_flow_ic_blasius(field_t& u, field_t& v, field_t& w, double delta, const vec3& U,
                         std::string_view approximation, const json_file& ic_params) {
  vork_log.message("Type         : blasius");
  vork_log.message("delta        : " + number(delta));
  vork_log.message("Approximation : " + std::string(trim_trailing(approximation)));
  vork_log.message("Value         : [" + number(U[0]) + "," + number(U[1]) + "," + number(U[2]) +
                   "]");
  // Looked up before any field is written, so an unknown keyword stops with the fields untouched.
  const blasius_profile_t profile = blasius_profile_of(ic_params, "approximation", approximation);
  const dofmap_t& dof = *u.dof();
  const int32_t n = u.size();
  // The wall distance is z for flow along x, x for flow along y, y for flow along z.
  int axis = -1;
  // Exactly one component must be positive and the other two zero to within the tolerance: (1, 0,
  // 0) gives axis 0 and takes z as the wall distance.
  if (U[0] > 0.0 && zero(U[1]) && zero(U[2])) {
    axis = 0;
  } else if (U[1] > 0.0 && zero(U[0]) && zero(U[2])) {
    axis = 1;
  } else if (U[2] > 0.0 && zero(U[0]) && zero(U[1])) {
    axis = 2;
  }
  // Any other direction leaves u, v and w as they were.
  if (axis < 0) return;
  const std::vector<double>& wall = axis == 0 ? dof.z : axis == 1 ? dof.x : dof.y;
  field_t* comps[3] = {&u, &v, &w};
  for (int c = 0; c < 3; ++c) {
    double* x = comps[c]->x();
    // The coordinate itself serves as wall distance, which puts the wall at coordinate 0. With U =
    // (2, 0, 0), delta = 0.1 and the linear profile, a point at z = 0.05 has eta = 0.5 and gets u
    // = 1, v = w = 0.
    for (int32_t i = 0; i < n; ++i) x[i] = c == axis ? profile(wall[i], delta, U[c]) : 0.0;
  }
}

void set_flow_ic_point_zone(field_t& u, field_t& v, field_t& w, const vec3& base,
                            std::string_view zone_name, const point_zone_t& pz,
                            const vec3& zone) {
  vork_log.message("Type       : point_zone");
  vork_log.message("Base value : " + number(base[0]) + ", " + number(base[1]) + ", " +
                   number(base[2]));
  vork_log.message("Zone name : " + std::string(trim_trailing(zone_name)));
  vork_log.message("Value      : [" + number(zone[0]) + "," + number(zone[1]) + "," +
                   number(zone[2]) + " ]");
  // The base value goes to all points first and the zone then overwrites its own; in the reverse
  // order the zone would be lost. This call also logs its own type and value lines.
  set_flow_ic_uniform(u, v, w, base);
  const int32_t* m = pz.mask.size() > 0 ? pz.mask.get() : nullptr;
  for (int32_t k = 0; k < pz.mask.size(); ++k) {
    // Mask entries index the field arrays directly, so they count from 0. Where only one of two
    // copies of a point is in the mask, the later averaging mixes them: base 0 and zone 1 give
    // 0.5.
    u.x()[m[k]] = zone[0];
    v.x()[m[k]] = zone[1];
    w.x()[m[k]] = zone[2];
  }
}

}  // namespace

void set_flow_ic_int(field_t& u, field_t& v, field_t& w, field_t& p, coef_t& coef, gs_t& gs,
                     std::string_view type, json_file& ic_params) {
  // Only the comparison uses the trimmed word; the error text below is given the word as it was
  // passed in.
  const std::string_view kind = trim_trailing(type);
  if (kind == "uniform") {
    set_flow_ic_uniform(u, v, w, three_values(ic_params, "value"));
  } else if (kind == "blasius") {
    double delta = 0.0;
    json_get_or_lookup_double(ic_params, "delta", delta);
    std::string approximation;
    json_get_string(ic_params, "approximation", approximation);
    const vec3 U = three_values(ic_params, "freestream_velocity");
    // A thickness of 0 or below makes every wall distance infinite or undefined.
    json_check_positive(ic_params, "delta", delta,
                        "Initial condition parameter delta must be positive: ");
    set_flow_ic_blasius(u, v, w, delta, U, approximation, ic_params);
  } else if (kind == "point_zone") {
    const vec3 base = three_values(ic_params, "base_value");
    std::string zone_name;
    json_get_string(ic_params, "zone_name", zone_name);
    const vec3 zone = three_values(ic_params, "zone_value");
    // The zone is resolved before the fields are touched, so its mask must already be in the
    // registry when the initial condition is set.
    const point_zone_t& pz =
        vork_point_zone_registry.get_point_zone_named_at(ic_params, "zone_name");
    set_flow_ic_point_zone(u, v, w, base, zone_name, pz, zone);
  } else if (kind == "field") {
    std::string file_name, mesh_file_name;
    bool interpolate = false;
    json_get_string(ic_params, "file_name", file_name);
    json_get_or_default_logical(ic_params, "interpolate", interpolate, false);
    json_get_or_default_string(ic_params, "mesh_file_name", mesh_file_name, "none");
    json_file interpolation;
    json_get_subdict_or_empty(ic_params, "interpolation", interpolation);
    import_note_interpolation_keys(ic_params, interpolate);
    // The importer's stops say what is wrong with the file; this says which setting named it.
    const fatal_context_t where(json_key_path(ic_params, "file_name") + " = " + file_name);
    // The context object above has to stay alive during this call, since it is what ties a stop in
    // the importer to the setting.
    set_flow_ic_fld(u, v, w, p, file_name, interpolate, mesh_file_name, interpolation);
  } else {
    vork_error("Invalid initial condition: " +
               json_bad_value_text(ic_params, "type", std::string(type),
                                   "\"uniform\", \"blasius\", \"point_zone\" or \"field\", or \"user\" (a user hook)"));
  }
  // Reached by all four kinds. The pressure is not passed on, so an imported p keeps its values at
  // shared points.
  set_flow_ic_common(u, v, w, coef, gs);
}

// Imports without averaging: set_flow_ic_int does that afterwards, and a direct caller gets the
// copies as they were imported.
void set_flow_ic_fld(field_t& u, field_t& v, field_t& w, field_t& p, std::string_view file_name,
                     bool interpolate, std::string_view mesh_file_name,
                     json_file& interpolation) {
  import_fields_from_json(file_name, interpolation, mesh_file_name, &u, &v, &w, &p, nullptr,
                          nullptr, nullptr, interpolate);
  // The averaging that follows in set_flow_ic_int works on the host arrays, so the imported values
  // have to be brought there first.
  u.copy_from(DEVICE_TO_HOST, false);
  v.copy_from(DEVICE_TO_HOST, false);
  w.copy_from(DEVICE_TO_HOST, false);
  p.copy_from(DEVICE_TO_HOST, true);
}

void set_flow_ic_usr(field_t& u, field_t& v, field_t& w, field_t& p, coef_t& coef, gs_t& gs,
                     user_initial_conditions_intf user_ic, std::string_view scheme_name) {
  vork_log.message("Type: user");
  // The order is part of the contract with the hook, which finds the fields by position: u, v, w,
  // p.
  field_list_t fields = hook_list({&u, &v, &w, &p});
  user_ic(scheme_name, fields);
  set_flow_ic_common(u, v, w, coef, gs);
  fields.free();
}

void set_compressible_flow_ic_usr(field_t& rho, field_t& u, field_t& v, field_t& w, field_t& p,
                                  coef_t& coef, gs_t& gs, user_initial_conditions_intf user_ic,
                                  std::string_view scheme_name) {
  vork_log.message("Type: user (compressible flows)");
  // Density comes first here, so the velocity sits one place later than in the list of
  // set_flow_ic_usr.
  field_list_t fields = hook_list({&rho, &u, &v, &w, &p});
  user_ic(scheme_name, fields);
  set_flow_ic_common(u, v, w, coef, gs);
  // Pressure and density are scalars, so they need no rotation, only the sum over the copies and
  // the factor coef.mult.
  gs.op_vector(p.x(), p.size(), GS_OP_ADD);
  gs.op_vector(rho.x(), rho.size(), GS_OP_ADD);
  col2(rho.x(), coef.mult.data(), rho.size());
  col2(p.x(), coef.mult.data(), p.size());
  fields.free();
}

}  // namespace vork
