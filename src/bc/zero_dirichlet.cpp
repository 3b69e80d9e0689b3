/*
 * Writes zero at the masked points of one field or of three components, on the host through
 * fill_masked or on the device through a kernel, and only when strong_pass accepts the call.
 * Set-up, finalizing and release go to the base class.
 */
#include "bc/zero_dirichlet.hpp"

#include "bc/bcknd/device/device_zero_dirichlet.hpp"

namespace vork {

void zero_dirichlet_t::init(coef_t& c, json_file&) { init_from_components(c); }

void zero_dirichlet_t::init_from_components(coef_t& c) { init_base(c); }

void zero_dirichlet_t::finalize(std::optional<bool> only_facets) {
  finalize_base(only_facets.value_or(false));
}

void zero_dirichlet_t::free() { free_base(); }

void zero_dirichlet_t::apply_scalar(double* x, int32_t, const time_state_t*,
                                    std::optional<bool> s) {
  // When strong_pass turns the call down, x stays as it was. The length and time go unused, since
  // the mask alone picks the points.
  if (strong_pass(s)) fill_masked(x, 0.0);
}

void zero_dirichlet_t::apply_vector(double* x, double* y, double* z, int32_t,
                                    const time_state_t*, std::optional<bool> s) {
  if (strong_pass(s)) fill_masked(x, y, z, 0.0, 0.0, 0.0);
}

void zero_dirichlet_t::apply_scalar_dev(void* x_d, const time_state_t*, std::optional<bool> s,
                                        void* strm) {
  // An empty mask launches no kernel, so msk_d and x_d are then never passed on.
  if (strong_pass(s) && mask_size() > 0)
    device_zero_dirichlet_apply_scalar(msk_d, x_d, static_cast<int32_t>(msk.size()), strm);
}

void zero_dirichlet_t::apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t*,
                                        std::optional<bool> s, void* strm) {
  if (strong_pass(s) && mask_size() > 0)
    device_zero_dirichlet_apply_vector(msk_d, x_d, y_d, z_d, static_cast<int32_t>(msk.size()),
                                       strm);
}

}  // namespace vork
