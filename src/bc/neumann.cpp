/*
 * Adds a prescribed flux, weighted by facet area, to a right-hand side in weak passes. The init
 * methods meet in start_flux, which stores the initial values and creates one still unsized vector
 * per component. finalize sizes these to the mask and fills them, after which the setters may
 * replace a component. `zero_flux` lets the device passes return early.
 */
#include "bc/neumann.hpp"

#include <string>

#include "bc/bcknd/device/device_neumann.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

void neumann_t::start_flux(coef_t& c, std::vector<double> values) {
  // A filled `flux` marks an initialised object, so free has to come between two initialisations.
  if (!flux.empty()) vork_error("neumann_t initialised again without free");
  init_base(c);
  // Checked here as well as in init, because the two init_from_components methods do not go
  // through init.
  if (values.size() != 1 && values.size() != 3)
    vork_error("Neumann BC flux must be a scalar or a 3-component vector.");
  init_flux = std::move(values);
  flux = std::vector<vector_t>(init_flux.size());
}

void neumann_t::init(coef_t& c, json_file& json) {
  std::vector<double> values;
  // Only a literal array takes this branch. A number or the name of a constant is read as one real
  // below.
  if (json_kind_of(json_find(json, "flux")) == json_kind::array) {
    json_get_double_array(json, "flux", values);
  } else {
    double v = 0.0;
    json_get_or_lookup_double(json, "flux", v);
    values = {v};
  }
  if (values.size() != 1 && values.size() != 3)
    vork_error("Neumann BC flux must be a scalar or a 3-component vector. " +
               json_bad_value_text(json, "flux", *json_find(json, "flux"),
                                   "a number or 3 numbers (x, y, z)"));
  start_flux(c, std::move(values));
  strong = false;
}

void neumann_t::init_from_components_single(coef_t& c, double f) { start_flux(c, {f}); }

void neumann_t::init_from_components_array(coef_t& c, const std::array<double, 3>& f) {
  start_flux(c, {f[0], f[1], f[2]});
}

void neumann_t::finalize(std::optional<bool> only_facets) {
  if (only_facets.has_value() && !*only_facets)
    vork_error("For neumann_t, only_facets has to be true.");
  finalize_base(true);
  zero_flux = true;
  for (std::size_t c = 0; c < flux.size(); ++c) {
    flux[c].init(msk[0]);
    // Fills the vector with one number, so a value set before finalize is replaced by the initial
    // one.
    flux[c] = init_flux[c];
    // Stays true only while the components are all zero: (0, 0, 0) gives true, (0, 0, 1) gives
    // false.
    zero_flux = zero_flux && dabscmp(init_flux[c], 0.0);
  }
}

void neumann_t::set_flux_scalar(double f, int32_t comp) {
  if (comp < 0 || comp >= static_cast<int32_t>(flux.size()))
    vork_error("Component index out of bounds in neumann_set_flux_scalar");
  flux[comp] = f;
  // The flag can only go from true to false here. Setting a component back to 0 leaves it false,
  // which costs work but does not change the result.
  zero_flux = zero_flux && dabscmp(f, 0.0);
}

void neumann_t::set_flux_array(const vector_t& f, int32_t comp) {
  if (comp < 0 || comp >= static_cast<int32_t>(flux.size()))
    vork_error("Component index out of bounds in neuman_set_flux_array");
  // Entry m of the flux belongs to mask entry m: another length would be read past its end.
  if (finalized() && f.size() != msk[0])
    vork_error("The flux array of " + std::to_string(f.size()) +
               " entries does not match the mask of " + std::to_string(msk[0]) +
               " entries in neumann_set_flux_array");
  flux[comp] = f;
  // The values are not inspected, so an array of zeros also makes the device passes run.
  zero_flux = false;
}

void neumann_t::free() {
  for (vector_t& f : flux) f.free();
  flux.clear();
  init_flux.clear();
  free_base();
}

void neumann_t::apply_scalar(double* x, int32_t, const time_state_t*, std::optional<bool> s) {
  if (strong_pass(s)) return;
  const double* f = flux[0].x();
  // Entry 0 of the mask is the count, so entry m uses f[m - 1]. A point listed twice, once per
  // facet, is added to twice, each time with that facet's weight.
  for (int32_t m = 1; m <= msk[0]; ++m) x[msk[m]] += f[m - 1] * entry_area(m);
}

void neumann_t::apply_vector(double* x, double* y, double* z, int32_t, const time_state_t*,
                             std::optional<bool> s) {
  if (strong_pass(s)) return;
  if (flux.size() != 3) vork_error("neumann_t with a scalar flux applied to a vector");
  const double *fx = flux[0].x(), *fy = flux[1].x(), *fz = flux[2].x();
  for (int32_t m = 1; m <= msk[0]; ++m) {
    const int32_t k = msk[m];
    const double a = entry_area(m);
    x[k] += fx[m - 1] * a;
    y[k] += fy[m - 1] * a;
    z[k] += fz[m - 1] * a;
  }
}

void neumann_t::apply_scalar_dev(void* x_d, const time_state_t*, std::optional<bool> s,
                                 void* strm) {
  if (strong_pass(s) || zero_flux || mask_size() == 0) return;
  // The length is that of the whole mask array, including the count in entry 0.
  device_neumann_apply_scalar(msk_d, facet_d, x_d, flux[0].x_d(), coef->area_d, Xh->lx,
                              static_cast<int32_t>(msk.size()), strm);
}

void neumann_t::apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t*,
                                 std::optional<bool> s, void* strm) {
  if (strong_pass(s) || zero_flux || mask_size() == 0) return;
  if (flux.size() != 3) vork_error("neumann_t with a scalar flux applied to a vector");
  device_neumann_apply_vector(msk_d, facet_d, x_d, y_d, z_d, flux[0].x_d(), flux[1].x_d(),
                              flux[2].x_d(), coef->area_d, Xh->lx,
                              static_cast<int32_t>(msk.size()), strm);
}

}  // namespace vork
