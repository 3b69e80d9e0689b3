/*
 * Builds a wall traction out of a symmetry part and three flux parts, and forwards each call to
 * whichever of them applies. Initialisation creates the parts, finalize hands them the facets
 * marked on this condition, and only then can the set_stress methods replace the traction. Each
 * vector application is either strong or weak, never both: the strong one ends after the symmetry
 * part, the weak one reaches only the flux parts.
 */
#include "bc/shear_stress.hpp"

#include <vector>

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"

namespace vork {

void shear_stress_t::init(coef_t& c, json_file& json) {
  std::vector<double> v;
  json_get_or_lookup_double_array(json, "value", v);
  // Checked before v[0] to v[2] are read, so a list of two values cannot be indexed past its end
  // and a fourth is not silently dropped.
  if (v.size() != 3)
    vork_error(
        "The shear stress vector provided for the shear stress  boundary condition should have "
        "3 components.");
  init_from_components(c, {v[0], v[1], v[2]});
}

void shear_stress_t::init_from_components(coef_t& c, const std::array<double, 3>& value) {
  init_base(c);
  strong = false;
  symmetry.free();
  symmetry.init_from_components(c);
  neumann_x.free();
  neumann_y.free();
  neumann_z.free();
  neumann_x.init_from_components_single(c, value[0]);
  neumann_y.init_from_components_single(c, value[1]);
  neumann_z.init_from_components_single(c, value[2]);
}

void shear_stress_t::set_stress_scalar(double tau_x, double tau_y, double tau_z) {
  neumann_x.set_flux_scalar(tau_x, 0);
  neumann_y.set_flux_scalar(tau_y, 0);
  neumann_z.set_flux_scalar(tau_z, 0);
}

void shear_stress_t::set_stress_array(const vector_t& tau_x, const vector_t& tau_y,
                                      const vector_t& tau_z) {
  neumann_x.set_flux_array(tau_x, 0);
  neumann_y.set_flux_array(tau_y, 0);
  neumann_z.set_flux_array(tau_z, 0);
}

void shear_stress_t::finalize(std::optional<bool> only_facets) {
  finalize_base(only_facets.value_or(false));
  // Facets are marked on this condition only, so each part must receive the list before its own
  // finalize builds a mask from it.
  symmetry.mark_facets(marked_facet);
  symmetry.finalize();
  for (neumann_t* part : {&neumann_x, &neumann_y, &neumann_z}) part->mark_facets(marked_facet);
  for (neumann_t* part : {&neumann_x, &neumann_y, &neumann_z}) part->finalize(only_facets);
}

void shear_stress_t::free() {
  free_base();
  symmetry.free();
  neumann_x.free();
  neumann_y.free();
  neumann_z.free();
}

void shear_stress_t::apply_scalar(double*, int32_t, const time_state_t*, std::optional<bool>) {
  vork_error("The shear stress bc is not applicable to scalar fields.");
}

void shear_stress_t::apply_scalar_dev(void*, const time_state_t*, std::optional<bool>, void*) {
  vork_error("The shear stress bc is not applicable to scalar fields.");
}

void shear_stress_t::apply_vector(double* x, double* y, double* z, int32_t n,
                                  const time_state_t*, std::optional<bool> s) {
  // The flag is passed to the parts explicitly because symmetry.strong is false even though its
  // constraints belong to the strong pass.
  if (strong_pass(s)) {
    symmetry.apply_vector(x, y, z, n, nullptr, true);
    return;
  }
  // With traction (0.5, 0, 0) and a point weight of 0.02, x gains 0.01 while y and z gain 0.
  neumann_x.apply_scalar(x, n, nullptr, false);
  neumann_y.apply_scalar(y, n, nullptr, false);
  neumann_z.apply_scalar(z, n, nullptr, false);
}

void shear_stress_t::apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t*,
                                      std::optional<bool> s, void* strm) {
  if (strong_pass(s)) {
    symmetry.apply_vector_dev(x_d, y_d, z_d, nullptr, true, strm);
    return;
  }
  neumann_x.apply_scalar_dev(x_d, nullptr, false, strm);
  neumann_y.apply_scalar_dev(y_d, nullptr, false, strm);
  neumann_z.apply_scalar_dev(z_d, nullptr, false, strm);
}

}  // namespace vork
