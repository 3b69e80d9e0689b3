/*
 * Sets up a buoyancy force that follows a scalar field found by name in the registry, and applies
 * it through the CPU kernel. init reads and checks the keys, then leaves the set-up to
 * init_from_components, which finds or registers the field. check_fields relies on what that step
 * recorded, so it belongs after set-up, when the scalar names are known.
 */
#include "source_terms/boussinesq_source_term.hpp"

#include <cmath>

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "registries/registry.hpp"
#include "source_terms/bcknd/cpu/boussinesq_source_term_cpu.hpp"

namespace vork {

void boussinesq_source_term_t::init(json_file& json, const field_list_t& rhs_fields, coef_t& c,
                                    std::string_view) {
  if (rhs_fields.size() != 3) vork_error("Boussinesq term expects 3 fields to work on.");
  const auto [start, end] = source_term_json_window(json);
  std::string scalar_name;
  json_get_or_default_string(json, "scalar_field", scalar_name, "temperature");
  json_check_registry_name(json, "scalar_field", scalar_name);
  const auto gravity =
      source_term_json_vector3(json, "g", "The gravity vector should have 3 components");
  double ref = 0.0;
  json_get_or_lookup_double(json, "reference_value", ref);
  // Both checks apply only when beta is absent, because only then is the inverse of the reference
  // value used.
  if (ref == 0.0 && json_find(json, "beta") == nullptr)
    vork_error("Boussinesq term: beta defaults to 1 / reference_value, and reference_value is "
               "0.0; give beta");
  // A reference value so small that its inverse overflows gives an infinite beta.
  if (!std::isfinite(1.0 / ref) && json_find(json, "beta") == nullptr)
    vork_error("Boussinesq term: beta defaults to 1 / reference_value, which is not finite: " +
               json_bad_value_text(json, "reference_value", ref,
                                   "a number whose inverse is finite, or give beta"));
  double b = 0.0;
  // The default is computed even when beta is given; for a reference value of 0 it is then
  // infinite but not taken.
  json_get_or_lookup_or_default_double(json, "beta", b, 1.0 / ref);
  init_from_components(rhs_fields, scalar_name, ref, gravity, b, c, start, end);
  // Set after init_from_components, which clears refusal.
  refusal = json_bad_value_text(json, "scalar_field", scalar_name,
                                "the name of a scalar of the case");
}

void boussinesq_source_term_t::init_from_components(const field_list_t& rhs_fields,
                                                    std::string_view name,
                                                    double ref, const std::array<double, 3>& gv,
                                                    double b, coef_t& c, double start,
                                                    double end) {
  free();
  init_base(rhs_fields, c, start, end);
  refusal.clear();
  scalar_name = std::string(name);
  // Asked before add_field, since afterwards the field exists in either case and check_fields
  // could not tell who made it.
  registered_here = !vork_registry.field_exists(scalar_name);
  if (registered_here) vork_registry.add_field(*rhs_fields.dof(0), scalar_name);
  // The registry owns the field; the term holds only a pointer to it.
  s = &vork_registry.get_field_by_name(scalar_name);
  ref_value = ref;
  g = gv;
  beta = b;
}

void boussinesq_source_term_t::compute(const time_state_t&) {
  boussinesq_source_term_compute_cpu(fields, *s, ref_value, g, beta);
}

void boussinesq_source_term_t::check_fields(const std::vector<std::string>& scalar_names) const {
  // A field made by another part (the fluid's u or p) is no buoyancy field either.
  const std::string owner = vork_registry.field_owner(scalar_name);
  // A field that was there before the term and has no recorded owner is accepted without looking
  // at the scalar names.
  if (!registered_here && owner.empty()) return;
  for (const std::string& n : scalar_names) {
    if (n == scalar_name) return;
  }
  std::string known;
  for (const std::string& n : scalar_names) known += (known.empty() ? "" : ", ") + n;
  const std::string what = owner.empty() ? " is not a field of the case; "
                               : " is registered by " + owner + ", not by a scalar; ";
  vork_error("Boussinesq term: scalar_field " + scalar_name + what +
             (known.empty() ? std::string("the case has no scalars") : "its scalars: " + known) +
             (refusal.empty() ? std::string() : ". " + refusal));
}

// The name and constants stay; only the pointer and the base's state go.
void boussinesq_source_term_t::free() {
  free_base();
  s = nullptr;
}

}  // namespace vork
