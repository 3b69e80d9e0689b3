/*
 * Computes an outflow pressure from the kinetic energy, switched on smoothly where the flow turns
 * back into the domain. init reads the two switch parameters, and finalize builds the mask and
 * looks up the velocity, so u, v and w must be registered by then. Each strong scalar pass reads
 * the velocity as it stands, which means it has to be up to date before the pressure condition is
 * applied.
 */
#include "bc/dong_outflow.hpp"

#include <cmath>

#include "bc/bcknd/device/device_dong_outflow.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "field/field.hpp"
#include "registries/registry.hpp"
#include "sem/coef.hpp"

namespace vork {

void dong_outflow_t::init(coef_t& c, json_file& json) {
  // Clearing first keeps a repeated init from carrying over the old velocity pointers and device
  // normals.
  free();
  init_base(c);
  json_get_or_default_double(json, "delta", delta, 0.01);
  json_get_or_default_double(json, "velocity_scale", velocity_scale, 1.0);
  // Both scale the switch's argument: zero or a negative value gives 0/0 or a reversed switch.
  json_check_positive(json, "delta", delta,
                      "Parameter delta of dong_outflow_t must be positive: ");
  json_check_positive(json, "velocity_scale", velocity_scale,
                      "Parameter velocity_scale of dong_outflow_t must be positive: ");
}

void dong_outflow_t::finalize(std::optional<bool> only_facets) {
  if (only_facets.has_value() && !*only_facets)
    vork_error("For dong_outflow_t, only_facets has to be true.");
  finalize_base(true);
  // The addresses are kept until free, so the registry fields must stay in place for as long as
  // the condition is applied.
  u = &vork_registry.get_field_by_name("u");
  v = &vork_registry.get_field_by_name("v");
  w = &vork_registry.get_field_by_name("w");
}

void dong_outflow_t::free() {
  free_base();
  u = v = w = nullptr;
  for (void** p : {&normal_x_d, &normal_y_d, &normal_z_d})
    if (*p != nullptr) device_free(*p);
}

void dong_outflow_t::apply_scalar(double* x, int32_t, const time_state_t*,
                                  std::optional<bool> s) {
  if (!strong_pass(s)) return;
  const double *ux = u->x(), *uy = v->x(), *uz = w->x();
  const double width = velocity_scale * delta;
  for (int32_t m = 1; m <= msk[0]; ++m) {
    const int32_t k = msk[m];
    const auto p = point_of(k);
    // The normal depends on the facet as well as the point, so facet[m] must be read with msk[m].
    // A point on an edge appears once per marked facet, and its last entry decides the pressure.
    const auto nrm = coef->get_normal(p[0], p[1], p[2], p[3], facet[m]);
    const double vn = (nrm[0] * ux[k] + nrm[1] * uy[k]) + nrm[2] * uz[k];
    // With the default width of 0.01, vn = 0.05 gives tanh(5), about 0.9999, and s0 near 0; vn = 0
    // gives 0.5; vn = -0.05 gives s0 near 1. A backflow of speed 2 thus gets a pressure of about
    // -2.
    const double s0 = 0.5 * (1.0 - std::tanh(vn / width));
    x[k] = -(0.5 * (ux[k] * ux[k] + uy[k] * uy[k] + uz[k] * uz[k])) * s0;
  }
}

void dong_outflow_t::apply_vector(double*, double*, double*, int32_t, const time_state_t*,
                                  std::optional<bool>) {}

void dong_outflow_t::apply_vector_dev(void*, void*, void*, const time_state_t*,
                                      std::optional<bool>, void*) {}

void dong_outflow_t::apply_scalar_dev(void* x_d, const time_state_t*, std::optional<bool> s,
                                      void* strm) {
  if (!strong_pass(s) || mask_size() == 0) return;
  device_dong_outflow_apply_scalar(msk_d, x_d, normal_x_d, normal_y_d, normal_z_d, u->x_d(),
                                   v->x_d(), w->x_d(), velocity_scale, delta, msk[0], strm);
}

}  // namespace vork
