/*
 * Measures the flux of three registry fields through marked boundary zones. The three init routes
 * clear the component first and end in init_common, which marks the facet points, stores their
 * negated normals and keeps links to the fields. compute_ then gathers the current field values at
 * those points and takes dot products with the stored normals, which are not rebuilt between
 * calls. The count in bc.msk[0] ties the two together: it sizes the entry vectors and bounds the
 * gathers and sums. An init route has to run before compute_, which dereferences the links.
 */
#include "simulation_components/boundary_flux.hpp"

#include <array>

#include "case.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "io/output.hpp"
#include "math/vector_math.hpp"
#include "registries/registry.hpp"
#include "sem/coef.hpp"
#include "simulation_components/boundary_operation.hpp"
#include "simulation_components/drag_torque.hpp"

namespace vork {

namespace {

constexpr std::size_t FIELD_NAME_LEN = 80;

}  // namespace

void boundary_flux_t::init(json_file& json, case_t& c) {
  free();
  const boundary_entry_t b = read_boundary_entry(*this, json, c, "boundary_flux");
  std::vector<std::string> fields;
  json_get_string_array(json, "field_names", fields);
  // init_common checks the count again for the other routes; here the message can also quote the
  // JSON value.
  if (fields.size() != 3)
    vork_error("boundary_flux requires exactly three field names. " +
               json_bad_value_text(json, "field_names", *json_find(json, "field_names"),
                                   "3 field names (the x, y and z components)"));
  json_check_registry_fields(json, "field_names", fields);
  const std::optional<std::string> fname = read_output_filename(json, c);
  init_common(b.name, c.fluid->coef, b.zones, fields, b.log,
              fname ? std::optional<std::string_view>(*fname) : std::nullopt);
}

void boundary_flux_t::init_from_controllers(
    std::string_view name_in, case_t& c, int32_t order_in,
    const time_based_controller_t& preprocess, const time_based_controller_t& compute,
    const time_based_controller_t& output, const std::vector<int32_t>& zones,
    const std::vector<std::string>& fields, std::optional<bool> log_in,
    std::optional<std::string_view> output_filename) {
  // Clearing comes before the base set-up, since free ends in free_base.
  free();
  init_base_from_controllers(c, order_in, preprocess, compute, output);
  init_common(name_in, c.fluid->coef, zones, fields, log_in.value_or(true), output_filename);
}

void boundary_flux_t::init_from_controllers_properties(
    std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
    double preprocess_value, std::string_view compute_control, double compute_value,
    std::string_view output_control, double output_value, const std::vector<int32_t>& zones,
    const std::vector<std::string>& fields, std::optional<bool> log_in,
    std::optional<std::string_view> output_filename) {
  free();
  init_base_from_controllers_properties(c, order_in, preprocess_control, preprocess_value,
                                        compute_control, compute_value, output_control,
                                        output_value);
  init_common(name_in, c.fluid->coef, zones, fields, log_in.value_or(true), output_filename);
}

void boundary_flux_t::init_common(std::string_view name_in, coef_t& coef_in,
                                  const std::vector<int32_t>& zones,
                                  const std::vector<std::string>& fields, bool log_in,
                                  std::optional<std::string_view> output_filename) {
  name = std::string(name_in);
  log = log_in;
  // free leaves this flag as it was, so without the reset a component set up again with no file
  // name would still try to write rows.
  output_enabled = false;
  flux = 0.0;
  coef = &coef_in;
  if (zones.empty()) vork_error("boundary_flux requires at least one zone index");
  if (fields.size() != 3) vork_error("boundary_flux requires exactly three field names");
  zone_indices = zones;
  field_names.clear();
  for (const std::string& f : fields) {
    // Names are held at exactly 80 characters: "u" gains 79 blanks, and a 100-character name keeps
    // its first 80. Readers trim the blanks again, as the registry lookup below does.
    std::string held = f.substr(0, std::min(f.size(), FIELD_NAME_LEN));
    held.resize(FIELD_NAME_LEN, ' ');
    field_names.push_back(std::move(held));
  }
  u = &vork_registry.get_field_by_name(trim_trailing(field_names[0]));
  v = &vork_registry.get_field_by_name(trim_trailing(field_names[1]));
  w = &vork_registry.get_field_by_name(trim_trailing(field_names[2]));

  const int32_t marked = mark_boundary_zones(bc, *coef, zone_indices, "boundary_flux", name);
  const int32_t n = bc.msk[0];
  // A rank may hold no point of the zones. Its six vectors then stay unallocated, and compute_
  // still runs there with n = 0.
  if (n > 0) {
    for (vector_t* a : {&normal_x, &normal_y, &normal_z, &u_values, &v_values, &w_values})
      a->init(n);
    setup_normals(*coef, bc.msk.data(), bc.facet.data(), normal_x.x(), normal_y.x(),
                  normal_z.x(), n);
    // The sign is folded in once here, so compute_ needs no negation. An outward normal (1, 0, 0)
    // with area weight 0.5 is stored as (-0.5, 0, 0); a velocity (2, 0, 0) leaving there adds -1
    // to the flux.
    vector_cmult(normal_x, -1.0);
    vector_cmult(normal_y, -1.0);
    vector_cmult(normal_z, -1.0);
  }

  if (output_filename.has_value()) {
    init_boundary_csv(output_file, case_, *output_filename, "tstep,time,flux");
    if (case_ != nullptr) case_->output_controller.claim(output_file, key_path("output_filename"));
    output_row.init(3);
    output_enabled = true;
  }

  vork_log.section("Boundary flux");
  vork_log.message("Name: " + std::string(trim_trailing(name)));
  vork_log.message("Fields: " + std::string(trim_trailing(field_names[0])) + ", " +
                   std::string(trim_trailing(field_names[1])) + ", " +
                   std::string(trim_trailing(field_names[2])));
  vork_log.message("Zone indices: " + zone_list_text(zone_indices));
  vork_log.message(marked_points_text(marked));
  vork_log.end_section();
}

void boundary_flux_t::compute_(const time_state_t& time) {
  const int32_t n = bc.msk[0];
  flux = 0.0;
  vector_masked_gather_copy_0(u_values, u->x(), bc.msk.data(), u->size(), n);
  vector_masked_gather_copy_0(v_values, v->x(), bc.msk.data(), v->size(), n);
  vector_masked_gather_copy_0(w_values, w->x(), bc.msk.data(), w->size(), n);
  // These sums are global, so every rank has to reach all three, in this order, even with n = 0;
  // an early return on an empty rank would leave the others waiting.
  const double fx = vector_glsc2(u_values, normal_x, n);
  const double fy = vector_glsc2(v_values, normal_y, n);
  const double fz = vector_glsc2(w_values, normal_z, n);
  flux = (fx + fy) + fz;

  if (log) {
    static constexpr std::array<std::string_view, 1> label = {"Flux:"};
    const std::array<double, 1> result = {flux};
    log_boundary_table(name, time.tstep, label, result);
  }

  // The execution is registered only after the row is written, and a step that is not due leaves
  // the output schedule untouched. The flux itself is updated on every call.
  if (output_enabled && output_controller.check(time)) {
    double* row = output_row.x();
    row[0] = static_cast<double>(time.tstep);
    row[1] = time.t;
    row[2] = flux;
    output_file.write(output_row);
    output_controller.register_execution();
  }
}

// The field and coefficient pointers are only cleared, as their owners are elsewhere. init_common
// does not call this, so a direct caller reusing a component has to do so first.
void boundary_flux_t::free() {
  bc.free();
  output_file.free();
  output_row.free();
  for (vector_t* a : {&normal_x, &normal_y, &normal_z, &u_values, &v_values, &w_values})
    a->free();
  zone_indices.clear();
  field_names.clear();
  u = v = w = nullptr;
  coef = nullptr;
  free_base();
}

}  // namespace vork
