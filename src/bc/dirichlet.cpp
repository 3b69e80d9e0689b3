/*
 * Writes one stored constant to the masked points. Either init form sets up the base and the
 * value, and finalize builds the mask that the applies walk. The value is read at the time of each
 * strong pass, so a change shows from the next one on; a weak pass writes nothing.
 */
#include "bc/dirichlet.hpp"

#include "bc/bcknd/device/device_dirichlet.hpp"
#include "common/json_utils_lookup.hpp"

namespace vork {

void dirichlet_t::init(coef_t& c, json_file& json) {
  init_base(c);
  json_get_or_lookup_double(json, "value", value);
}

void dirichlet_t::init_from_components(coef_t& c, double v) {
  init_base(c);
  value = v;
}

void dirichlet_t::finalize(std::optional<bool> only_facets) {
  finalize_base(only_facets.value_or(false));
}

void dirichlet_t::free() { free_base(); }

void dirichlet_t::apply_scalar(double* x, int32_t, const time_state_t*, std::optional<bool> s) {
  if (strong_pass(s)) fill_masked(x, value);
}

void dirichlet_t::apply_vector(double* x, double* y, double* z, int32_t, const time_state_t*,
                               std::optional<bool> s) {
  if (strong_pass(s)) fill_masked(x, y, z, value, value, value);
}

void dirichlet_t::apply_scalar_dev(void* x_d, const time_state_t*, std::optional<bool> s,
                                   void* strm) {
  // The size of msk is passed rather than msk[0], so the count slot is included: 10 masked points
  // give 11.
  if (strong_pass(s) && mask_size() > 0)
    device_dirichlet_apply_scalar(msk_d, x_d, value, static_cast<int32_t>(msk.size()), strm);
}

void dirichlet_t::apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t*,
                                   std::optional<bool> s, void* strm) {
  if (strong_pass(s) && mask_size() > 0)
    device_dirichlet_apply_vector(msk_d, x_d, y_d, z_d, value, static_cast<int32_t>(msk.size()),
                                  strm);
}

}  // namespace vork
