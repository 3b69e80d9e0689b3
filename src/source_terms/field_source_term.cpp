/*
 * Resolves a list of names to registry fields at set-up and adds each one to the right-hand-side
 * field of the same position at every compute. The term refers to the registry's fields, so values
 * written to them between calls take effect at the next compute.
 */
#include "source_terms/field_source_term.hpp"

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"
#include "registries/registry.hpp"
#include "sem/coef.hpp"

namespace vork {

void field_source_term_t::init(json_file& json, const field_list_t& rhs_fields, coef_t& c,
                               std::string_view) {
  std::vector<std::string> names;
  json_get_string_array(json, "field_names", names);
  json_check_registry_names(json, "field_names", names);
  const auto [start, end] = source_term_json_window(json);
  init_from_components(rhs_fields, names, c, start, end);
}

void field_source_term_t::init_from_components(const field_list_t& rhs_fields,
                                               const std::vector<std::string>& field_names,
                                               coef_t& c, double start, double end) {
  free();
  init_base(rhs_fields, c, start, end);
  const int32_t n = static_cast<int32_t>(field_names.size());
  // Pairing is by position, so compute can index both lists with one counter.
  if (n != rhs_fields.size()) vork_error("Number of fields and field names inconsistent.");
  source_fields.init(n);
  for (int32_t i = 0; i < n; ++i) {
    // The last argument accepts a name that is already registered, so the lookup on the next line
    // succeeds either way, and a name listed twice refers to one field.
    vork_registry.add_field(const_cast<dofmap_t&>(*c.dof), field_names[i], true);
    source_fields.assign_to_field(i, vork_registry.get_field_by_name(field_names[i]));
  }
}

void field_source_term_t::compute(const time_state_t&) {
  for (int32_t i = 0; i < fields.size(); ++i)
    add2(fields.x(i), source_fields.x(i), fields.item_size(i));
}

void field_source_term_t::free() {
  free_base();
  source_fields.free();
}

}  // namespace vork
