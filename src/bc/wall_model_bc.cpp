/*
 * Feeds a shear stress condition with tractions computed by a wall model chosen by name in the
 * case file. The model is created and partly initialised in init, then completed in finalize once
 * the mask exists. Each weak vector application recomputes the stress and stores it in the flux
 * parts before the base class adds it; a strong one leaves the model untouched.
 */
#include "bc/wall_model_bc.hpp"

#include <string>

#include "common/json_utils.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "wall_models/wall_model_fctry.hpp"

namespace vork {

void wall_model_bc_t::init(coef_t& c, json_file& json) {
  init_from_components(c, {0.0, 0.0, 0.0});
  std::string model;
  json_get_string(json, "model", model);
  wall_model_allocator(wall_model, model, json_key_path(json, "model"));
  wall_model->partial_init(c, json);
}

void wall_model_bc_t::finalize(std::optional<bool> only_facets) {
  // An absent flag counts as true; only an explicit false stops. The own mask given to the model
  // and the flux parts' masks are thus built with the same setting from the same facets, as
  // set_stress_array needs one traction per mask entry.
  if (only_facets && !*only_facets) vork_error("For wall_model_bc_t, only_facets has to be true.");
  shear_stress_t::finalize(true);
  wall_model->finalize(msk, facet);
}

void wall_model_bc_t::free() {
  shear_stress_t::free();
  // The model is null until init has run and again after a free, so repeated calls, including the
  // destructor's, skip it.
  if (wall_model) {
    wall_model->free();
    wall_model.reset();
  }
}

bool wall_model_bc_t::update(const time_state_t* time, std::optional<bool> strong,
                             const char* who) {
  // An absent flag means strong here. The resolved value is returned and passed on, so the base
  // class takes the same branch as this method.
  const bool s = strong.value_or(true);
  if (!time) vork_error(std::string(who) + ": time is required.");
  if (!s) {
    wall_model->compute(time->t, time->tstep);
    wall_model->compute_mag_field();
    set_stress_array(wall_model->tau_x, wall_model->tau_y, wall_model->tau_z);
  }
  return s;
}

void wall_model_bc_t::apply_vector(double* x, double* y, double* z, int32_t n,
                                   const time_state_t* time, std::optional<bool> strong) {
  const bool s = update(time, strong, "wall_model_bc_apply_vector");
  shear_stress_t::apply_vector(x, y, z, n, time, s);
}

void wall_model_bc_t::apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t* time,
                                       std::optional<bool> strong, void* strm) {
  const bool s = update(time, strong, "wall_model_bc_apply_vector_dev");
  shear_stress_t::apply_vector_dev(x_d, y_d, z_d, time, s, strm);
}

void wall_model_bc_t::apply_scalar(double*, int32_t, const time_state_t*, std::optional<bool>) {
  vork_error("The wall model bc is not applicable to scalar fields.");
}

void wall_model_bc_t::apply_scalar_dev(void*, const time_state_t*, std::optional<bool>, void*) {
  vork_error("The wall model bc is not applicable to scalar fields.");
}

}  // namespace vork
