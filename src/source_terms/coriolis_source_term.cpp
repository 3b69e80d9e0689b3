/*
 * Reduces three ways of giving the rotation to one vector, stores it with the geostrophic wind,
 * and applies both to the current velocity through the CPU kernel. The JSON init resolves the
 * alternatives and init_from_components stores the result. The velocity is looked up by name at
 * each compute, so "u", "v" and "w" must be registered by then, not at set-up.
 */
#include "source_terms/coriolis_source_term.hpp"

#include <cmath>

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "registries/registry.hpp"
#include "source_terms/bcknd/cpu/coriolis_source_term_cpu.hpp"

namespace vork {

void coriolis_source_term_t::init(json_file& json, const field_list_t& rhs_fields, coef_t& c,
                                  std::string_view) {
  const auto [start, end] = source_term_json_window_or_lookup(json);
  std::array<double, 3> geo{0.0, 0.0, 0.0};
  if (json_find(json, "geostrophic_wind") != nullptr)
    geo = source_term_json_vector3(json, "geostrophic_wind",
                                   "The geostrophic wind should have 3 components.");
  std::array<double, 3> rot{0.0, 0.0, 0.0};
  if (json_find(json, "rotation_vector") != nullptr) {
    rot = source_term_json_vector3(json, "rotation_vector",
                                   "The rotation vector should have 3 components.");
  } else if (json_find(json, "omega") != nullptr && json_find(json, "phi") != nullptr) {
    // Both keys are needed for this branch; "omega" without "phi" falls through to "f". For omega
    // = 1e-4 and phi = 30 the vector is about (0, 8.66e-5, 5e-5): the second axis gets the cosine
    // part and the third the sine part.
    double om = 0.0, phi = 0.0;
    json_get_or_lookup_double(json, "omega", om);
    json_get_or_lookup_double(json, "phi", phi);
    constexpr double pi = 3.141592653589793;
    const double angle = phi * pi / 180.0;  // (phi * pi) / 180
    rot = {0.0, om * std::cos(angle), om * std::sin(angle)};
  } else if (json_find(json, "f") != nullptr) {
    double f = 0.0;
    json_get_or_lookup_double(json, "f", f);
    // Half of f, because the force carries a factor 2: f = 1e-4 stores 5e-5, and 2 Omega gives
    // 1e-4 back.
    rot = {0.0, 0.0, 0.5 * f};
  } else {
    vork_error(
        "Specify either rotation_vector, phi and omega, or f  for the Coriolis source term.");
  }
  init_from_components(rhs_fields, rot, geo, c, start, end);
}

void coriolis_source_term_t::init_from_components(const field_list_t& rhs_fields,
                                                  const std::array<double, 3>& om,
                                                  const std::array<double, 3>& geo, coef_t& c,
                                                  double start, double end) {
  free();
  init_base(rhs_fields, c, start, end);
  if (rhs_fields.size() != 3) vork_error("Number of fields for the Coriolis force must be 3.");
  omega = om;
  u_geo = geo;
}

void coriolis_source_term_t::compute(const time_state_t&) {
  const field_t& u = vork_registry.get_field_by_name("u");
  const field_t& v = vork_registry.get_field_by_name("v");
  const field_t& w = vork_registry.get_field_by_name("w");
  coriolis_source_term_compute_cpu(u, v, w, fields, omega, u_geo);
}

}  // namespace vork
