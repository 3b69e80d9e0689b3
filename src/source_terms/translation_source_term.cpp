/*
 * Adds the transport of each velocity component by a constant domain velocity U to the forcing,
 * computed as the divergence of the component times U. init reads U and the time window, and
 * init_from_components resets the term and stores them. compute looks the velocity up in the
 * registry on each call, so the term holds no velocity pointers between steps.
 */
#include "source_terms/translation_source_term.hpp"

#include "common/utils_error.hpp"
#include "fluid/fluid_scratch.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "registries/registry.hpp"

namespace vork {

void translation_source_term_t::init(json_file& json, const field_list_t& rhs_fields,
                                     coef_t& c, std::string_view) {
  const auto [start, end] = source_term_json_window_or_lookup(json);
  std::array<double, 3> U{0.0, 0.0, 0.0};
  if (json_find(json, "domain_velocity") != nullptr)
    U = source_term_json_vector3(json, "domain_velocity",
                                 "The domain velocity should have 3 components.");
  init_from_components(rhs_fields, U, c, start, end);
}

void translation_source_term_t::init_from_components(const field_list_t& rhs_fields,
                                                     const std::array<double, 3>& U,
                                                     coef_t& c, double start, double end) {
  free();
  init_base(rhs_fields, c, start, end);
  if (rhs_fields.size() != 3) vork_error("Number of fields for the translation force must be 3.");
  domain_vel = U;
}

void translation_source_term_t::compute(const time_state_t&) {
  const field_t* vel[3] = {&vork_registry.get_field_by_name("u"),
                           &vork_registry.get_field_by_name("v"),
                           &vork_registry.get_field_by_name("w")};
  // Slots 0-2: the constant components of U; 3-5: the products; 6: the divergence.
  scratch_fields<7> work;
  // Each component of U is spread over a whole field because col3 multiplies two arrays point by
  // point.
  for (int d = 0; d < 3; ++d) work[d] = domain_vel[d];
  for (int c = 0; c < 3; ++c) {
    const int32_t n = fields.item_size(c);
    // The flux of this component: a value of 2 with U = (3, 0, 1) gives (6, 0, 2).
    for (int d = 0; d < 3; ++d) col3(work.x(3 + d), vel[c]->x(), work.x(d), n);
    // With U constant, div(c U) = U . grad c.
    div_r4(work.x(6), work.x(3), work.x(4), work.x(5), *coef);
    add2(fields.x(c), work.x(6), n);
  }
}

}  // namespace vork
