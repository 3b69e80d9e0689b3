/*
 * Computes curl, divergence, gradient, weak gradient and single-direction derivative of registry
 * fields into other registry fields, and hands the output names to a field writer. Every set-up
 * has two stages: a setup_from_* call prepares the base and the writer, then init_common resolves
 * the names to field pointers through look_up. The order matters because look_up expects the
 * outputs in the registry and the derivative needs case_ from the base. Each compute_ then works
 * by position in inputs and outputs, with the coefficients of the case's fluid.
 */
#include "simulation_components/derived_fields.hpp"

#include "case.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/name_text.hpp"
#include "common/utils_error.hpp"
#include "math/operators.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"

namespace vork {

namespace {

// Field names are read as texts of this many characters.
constexpr size_t FIELD_NAME_LEN = 256;

// Only cuts: a name of 300 characters keeps its first 256, and a shorter one is returned as it is,
// without padding.
std::string field_name(std::string s) {
  if (s.size() > FIELD_NAME_LEN) s.resize(FIELD_NAME_LEN);
  return s;
}

// The JSON object's "fields" replaced by `names`.
void set_fields(json_file& json, const std::vector<std::string>& names) {
  // Assigning a new array discards the input names the case file gave under this key, so callers
  // must have read them before.
  json["fields"] = json_file::array();
  for (const auto& n : names) json["fields"].push_back(n);
}

// Looked up through the case at each use; c must not be null, so the base set-up has to come
// first.
const coef_t& fluid_coef(const case_t* c) { return c->fluid->coef; }

}  // namespace

// The name is trimmed so that the suffix joins it directly: "vort  " gives "vort_x", "vort_y" and
// "vort_z".
std::vector<std::string> derived_field_xyz_names(std::string_view name) {
  const std::string n(trim_trailing(name));
  return {n + "_x", n + "_y", n + "_z"};
}

// ---- The shared part ----

void derived_field_t::free() {
  // inputs and outputs hold addresses of registry fields, so clearing them releases no field.
  free_base();
  writer.free();
  inputs.clear();
  outputs.clear();
}

void derived_field_t::setup_from_json(json_file& json, case_t& c,
                                      const std::vector<std::string>& out_names) {
  // A blank name would reach the writer as a blank entry of its field list.
  if (const json_file* given = json_find(json, "computed_field");
      given != nullptr && given->is_string() && text_blank(given->get<std::string>()))
    json_stop_bad_value(json, "computed_field", *given, "a field name, not blank");
  // Texts only: a value of another type passes by both checks here.
  if (const json_file* given = json_find(json, "computed_field");
      given != nullptr && given->is_string())
    json_check_registry_name(json, "computed_field", given->get<std::string>(), out_names);
  // From here on "fields" lists the results, which is what the writer is to put out, instead of
  // the inputs of the operator.
  set_fields(json, out_names);
  init_base(json, c);
  // What it computes goes into fields of its own, never into another part's. A name the case
  // does not give (lambda2) is shared by the components of that type, which compute alike.
  const bool named = json_find(json, "computed_field") != nullptr;
  const json_file* type = json_find(json, "type");
  // Two entries of type "curl" without a computed_field both get the owner "the curl components"
  // and so count as one owner of the same fields. A given name, or an entry without a usable type,
  // falls back on the component's own owner_name().
  const std::string owner = named || type == nullptr || !type->is_string()
                                ? owner_name()
                                : "the " + type->get<std::string>() + " components";
  for (const auto& n : out_names)
    json_add_owned_field(json, "computed_field", n, c.fluid->dofmap, owner);
  // Last, because the writer is given the rewritten "fields" and the output fields have been added
  // to the registry by the loop above.
  writer.init(json, c);
}

void derived_field_t::setup_from_controllers(
    case_t& c, int32_t order_in, const time_based_controller_t& preprocess,
    const time_based_controller_t& compute, const time_based_controller_t& output,
    const std::vector<std::string>& out_names, std::optional<std::string_view> filename,
    std::optional<int32_t> precision) {
  init_base_from_controllers(c, order_in, preprocess, compute, output);
  // The writer gets the same order and the same three controllers as the component, so both follow
  // one schedule. The names go to it directly, with no json entry and no ownership check in
  // between.
  writer.init_from_controllers("field_writer", c, order_in, preprocess, compute, output,
                               out_names, filename, precision);
}

void derived_field_t::setup_from_properties(
    case_t& c, int32_t order_in, std::string_view preprocess_control, double preprocess_value,
    std::string_view compute_control, double compute_value, std::string_view output_control,
    double output_value, const std::vector<std::string>& out_names,
    std::optional<std::string_view> filename, std::optional<int32_t> precision) {
  // Base and writer receive the same control words and values, so their schedules agree.
  init_base_from_controllers_properties(c, order_in, preprocess_control, preprocess_value,
                                        compute_control, compute_value, output_control,
                                        output_value);
  writer.init_from_controllers_properties("field_writer", c, order_in, preprocess_control,
                                          preprocess_value, compute_control, compute_value,
                                          output_control, output_value, out_names, filename,
                                          precision);
}

void derived_field_t::look_up(std::string_view name_in, const std::vector<std::string>& in_names,
                              const std::vector<std::string>& out_names) {
  name = std::string(name_in);
  // Cleared first, so a repeated set-up replaces the pointers instead of adding behind the old
  // ones, where compute_ would not look.
  inputs.clear();
  outputs.clear();
  // Pointers are kept in the order of the names, and compute_ picks them by index: swapping two
  // names swaps two components. The addresses must stay valid for as long as the component
  // computes.
  for (const auto& n : in_names)
    inputs.push_back(&vork_registry.get_field_by_name(trim_trailing(n)));
  for (const auto& n : out_names)
    outputs.push_back(&vork_registry.get_field_by_name(trim_trailing(n)));
}

// ---- Three inputs: curl, divergence ----

void derived_field_3_t::init_3_from_json(json_file& json, case_t& c, std::string_view type,
                                         std::string_view count_message) {
  std::string name_in, computed_field;
  // The type word is the default both for the component's name and for the computed field, so a
  // plain "curl" entry computes into fields named after "curl".
  json_get_or_default_string(json, "name", name_in, std::string(type));
  json_get_or_default_string(json, "computed_field", computed_field, std::string(type));
  std::vector<std::string> fields;
  json_get_string_array(json, "fields", fields);
  // The operators read inputs[0] to inputs[2] without a bounds test, so any other count has to
  // stop here.
  if (fields.size() != 3)
    vork_error(std::string(count_message) + " " +
               json_bad_value_text(json, "fields", *json_find(json, "fields"),
                                   "3 field names (the x, y and z components)"));
  // Cut before the registry check, so the name that is checked is also the one look_up asks for.
  for (auto& f : fields) f = field_name(f);
  json_check_registry_fields(json, "fields", fields);
  // The local list still holds the inputs, although this call overwrites "fields" in the json.
  setup_from_json(json, c, output_names(computed_field));
  init_common(name_in, fields, computed_field);
}

void derived_field_3_t::init_common(std::string_view name_in,
                                    const std::vector<std::string>& fields,
                                    std::string_view computed_field) {
  // Derives the output names from the same computed_field that the set-up stage used, so both
  // stages arrive at the same fields.
  look_up(name_in, fields, output_names(computed_field));
}

void derived_field_3_t::init_from_controllers_properties(
    std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
    double preprocess_value, std::string_view compute_control, double compute_value,
    std::string_view output_control, double output_value, const std::vector<std::string>& fields,
    std::string_view computed_field, std::optional<std::string_view> filename,
    std::optional<int32_t> precision) {
  // Base and writer first, look-up second, as in the json path; look_up would otherwise ask for
  // outputs before the writer has been given their names.
  setup_from_properties(c, order_in, preprocess_control, preprocess_value, compute_control,
                        compute_value, output_control, output_value,
                        output_names(computed_field), filename, precision);
  init_common(name_in, fields, computed_field);
}

void derived_field_3_t::init_from_controllers(
    std::string_view name_in, case_t& c, int32_t order_in,
    const time_based_controller_t& preprocess, const time_based_controller_t& compute,
    const time_based_controller_t& output, const std::vector<std::string>& fields,
    std::string_view computed_field, std::optional<std::string_view> filename,
    std::optional<int32_t> precision) {
  setup_from_controllers(c, order_in, preprocess, compute, output, output_names(computed_field),
                         filename, precision);
  // The number of inputs is not tested on the typed paths: the caller must pass three names, in
  // the order x, y, z.
  init_common(name_in, fields, computed_field);
}

void curl_t::init(json_file& json, case_t& c) {
  init_3_from_json(json, c, "curl", "The curl simcomp requires exactly 3 entries in fields.");
}

void curl_t::compute_(const time_state_t&) {
  int32_t i1 = 0, i2 = 0;
  // Work fields are borrowed for this one compute; i1 and i2 are the handles needed to give them
  // back.
  field_t& work1 = vork_scratch_registry.request_field(i1, false);
  field_t& work2 = vork_scratch_registry.request_field(i2, false);
  // The three results come first in the argument list, then the three inputs, then the work
  // fields.
  curl(*outputs[0], *outputs[1], *outputs[2], *inputs[0], *inputs[1], *inputs[2], work1, work2,
       fluid_coef(case_));
  // Returned in reverse order of the requests. Without this each compute would keep two more
  // scratch fields in use.
  vork_scratch_registry.relinquish_field_single(i2);
  vork_scratch_registry.relinquish_field_single(i1);
}

void divergence_t::init(json_file& json, case_t& c) {
  init_3_from_json(json, c, "divergence",
                   "The divergence simcomp requires exactly 3 entries in fieldes.");
}

void divergence_t::compute_(const time_state_t&) {
  // Three inputs but a single result, so only outputs[0] is used.
  div_r4(outputs[0]->x(), inputs[0]->x(), inputs[1]->x(), inputs[2]->x(), fluid_coef(case_));
}

// ---- One input: gradient, weak gradient ----

void gradient_t::init(json_file& json, case_t& c) {
  // Supplies the default name and the prefix of the default output name: a type word "gradient"
  // and the field "p" give "gradient_p".
  const std::string type = type_word();
  std::string name_in, field, computed_field;
  json_get_or_default_string(json, "name", name_in, type);
  json_get_string(json, "field", field);
  field = field_name(field);
  // Has to precede the default for computed_field, which is built from this name.
  json_check_registry_field(json, "field", field);
  json_get_or_default_string(json, "computed_field", computed_field,
                             type + "_" + std::string(trim_trailing(field)));
  setup_from_json(json, c, output_names(computed_field));
  init_common(name_in, field, computed_field);
}

void gradient_t::init_common(std::string_view name_in, std::string_view field,
                             std::string_view computed_field) {
  // Wraps the one name in a list so that look_up serves both one and three inputs; the field ends
  // up as inputs[0].
  look_up(name_in, {std::string(field)}, output_names(computed_field));
}

void gradient_t::init_from_controllers_properties(
    std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
    double preprocess_value, std::string_view compute_control, double compute_value,
    std::string_view output_control, double output_value, std::string_view field,
    std::string_view computed_field, std::optional<std::string_view> filename,
    std::optional<int32_t> precision) {
  setup_from_properties(c, order_in, preprocess_control, preprocess_value, compute_control,
                        compute_value, output_control, output_value,
                        output_names(computed_field), filename, precision);
  // As on the json path, the field pointers are resolved after base and writer are set up.
  init_common(name_in, field, computed_field);
}

void gradient_t::init_from_controllers(
    std::string_view name_in, case_t& c, int32_t order_in,
    const time_based_controller_t& preprocess, const time_based_controller_t& compute,
    const time_based_controller_t& output, std::string_view field,
    std::string_view computed_field, std::optional<std::string_view> filename,
    std::optional<int32_t> precision) {
  setup_from_controllers(c, order_in, preprocess, compute, output, output_names(computed_field),
                         filename, precision);
  init_common(name_in, field, computed_field);
}

void gradient_t::compute_(const time_state_t&) {
  // Fills the x, y and z components in one call, from the single input.
  grad_r4(outputs[0]->x(), outputs[1]->x(), outputs[2]->x(), inputs[0]->x(), fluid_coef(case_));
}

void weak_gradient_t::compute_(const time_state_t&) {
  // Takes the same arguments as gradient_t::compute_; the difference lies in the operator called.
  opgrad(outputs[0]->x(), outputs[1]->x(), outputs[2]->x(), inputs[0]->x(), fluid_coef(case_));
}

// ---- One input and a direction: derivative ----

namespace {
// 0, 1, 2 for "x", "y", "z" (one character, compared blank-padded: "x" and "x " alike), -1
// for any other text.
int axis_of(std::string_view direction) {
  // Lower case only: "X" gives -1, and so does a longer text such as "xy".
  const std::string_view d = trim_trailing(direction);
  return d == "x" ? 0 : d == "y" ? 1 : d == "z" ? 2 : -1;
}
// Shared by the json check and by init_common, so both paths refuse a direction in the same words.
constexpr const char* direction_refusal = "The direction of the derivative must be x, y or z";
}  // namespace

void derivative_t::init(json_file& json, case_t& c) {
  std::string name_in, field, direction, computed_field;
  json_get_or_default_string(json, "name", name_in, "derivative");
  json_get_string(json, "field", field);
  field = field_name(field);
  json_check_registry_field(json, "field", field);
  json_get_string(json, "direction", direction);
  // Tested before any set-up, while the json entry can still be quoted; init_common tests again
  // for typed callers.
  if (axis_of(direction) < 0)
    vork_error(direction_refusal + (": " + json_bad_value_text(json, "direction", direction,
                                                                "\"x\", \"y\" or \"z\"")));
  // Field "u" with direction "x" gives the default "du_dx".
  json_get_or_default_string(json, "computed_field", computed_field,
                             std::string("d").append(trim_trailing(field)).append("_d") +
                                 direction);
  setup_from_json(json, c, output_names(computed_field));
  init_common(name_in, field, computed_field, direction);
}

void derivative_t::init_common(std::string_view name_in, std::string_view field,
                               std::string_view computed_field, std::string_view direction) {
  look_up(name_in, {std::string(field)}, output_names(computed_field));
  // Reads case_, so the base must be set up by now.
  const coef_t& coef = fluid_coef(case_);
  const int axis = axis_of(direction);
  // Picks the three metric terms of the chosen axis. By the chain rule du/dx = du/dr * drdx +
  // du/ds * dsdx + du/dt * dtdx, and likewise with the y or z terms. The pointers lead into the
  // arrays of coef, which must stay in place while the component computes.
  if (axis == 0) {
    dr = coef.drdx.data(), ds = coef.dsdx.data(), dt = coef.dtdx.data();
  } else if (axis == 1) {
    dr = coef.drdy.data(), ds = coef.dsdy.data(), dt = coef.dtdy.data();
  } else if (axis == 2) {
    dr = coef.drdz.data(), ds = coef.dsdz.data(), dt = coef.dtdz.data();
  } else {
    // Reached from the typed set-ups, where this is the first test of the direction and base and
    // writer are already set up.
    vork_error(direction_refusal);
  }
}

void derivative_t::init_from_controllers_properties(
    std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
    double preprocess_value, std::string_view compute_control, double compute_value,
    std::string_view output_control, double output_value, std::string_view field,
    std::string_view computed_field, std::string_view direction,
    std::optional<std::string_view> filename, std::optional<int32_t> precision) {
  setup_from_properties(c, order_in, preprocess_control, preprocess_value, compute_control,
                        compute_value, output_control, output_value,
                        output_names(computed_field), filename, precision);
  init_common(name_in, field, computed_field, direction);
}

void derivative_t::init_from_controllers(
    std::string_view name_in, case_t& c, int32_t order_in,
    const time_based_controller_t& preprocess, const time_based_controller_t& compute,
    const time_based_controller_t& output, std::string_view field,
    std::string_view computed_field, std::string_view direction,
    std::optional<std::string_view> filename, std::optional<int32_t> precision) {
  setup_from_controllers(c, order_in, preprocess, compute, output, output_names(computed_field),
                         filename, precision);
  // The direction is handed on here alone; the set-up stage before it does not depend on it.
  init_common(name_in, field, computed_field, direction);
}

void derivative_t::free() {
  derived_field_t::free();
  // The metric arrays belong to the coefficients, so the pointers are just forgotten.
  dr = ds = dt = nullptr;
}

void derivative_t::compute_(const time_state_t&) {
  // The axis was settled in init_common through dr, ds and dt, so one call serves x, y and z
  // alike.
  dudxyz_r4(outputs[0]->x(), inputs[0]->x(), dr, ds, dt, fluid_coef(case_));
}

}  // namespace vork
