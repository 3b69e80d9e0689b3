/*
 * Writes one constant velocity into the masked points during strong passes and leaves the arrays
 * alone in weak ones. init reads the three components from the case file, finalize builds the
 * mask, and the host and device passes both use the stored `value`.
 */
#include "bc/inflow.hpp"

#include <vector>

#include "bc/bcknd/device/device_inflow.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"

namespace vork {

void inflow_t::init(coef_t& c, json_file& json) {
  init_base(c);
  std::vector<double> v;
  // Refused with these words before the case file's own length check takes the short list.
  const auto refuse = [&json](const json_file& shown) {
    vork_error("Parameter value of inflow_t needs three entries (u, v, w): " +
               json_bad_value_text(json, "value", shown, "3 numbers (u, v, w)"));
  };
  const json_file* node = json_find(json, "value");
  // Catches only a short array written directly under the key. An absent key or a constant's name
  // passes on to the lookup below.
  if (node != nullptr && node->is_array() && node->size() < 3) refuse(*node);
  json_get_or_lookup_double_array(json, "value", v);
  // Catches a named constant that holds too few numbers. The stop also protects the next line,
  // which reads v[2].
  if (v.size() < 3) refuse(json_file(v));
  // Further entries are ignored: [1, 0, 0, 5] gives (1, 0, 0).
  value = {v[0], v[1], v[2]};
}

void inflow_t::finalize(std::optional<bool> only_facets) {
  finalize_base(only_facets.value_or(false));
}

void inflow_t::free() { free_base(); }

void inflow_t::apply_scalar(double*, int32_t, const time_state_t*, std::optional<bool>) {}

void inflow_t::apply_vector(double* x, double* y, double* z, int32_t, const time_state_t*,
                            std::optional<bool> s) {
  if (strong_pass(s)) fill_masked(x, y, z, value[0], value[1], value[2]);
}

void inflow_t::apply_scalar_dev(void*, const time_state_t*, std::optional<bool>, void*) {}

void inflow_t::apply_vector_dev(void* x_d, void* y_d, void* z_d, const time_state_t*,
                                std::optional<bool> s, void* strm) {
  // A rank without masked points skips the device call.
  if (strong_pass(s) && mask_size() > 0)
    device_inflow_apply_vector(msk_d, x_d, y_d, z_d, value.data(), msk[0], strm);
}

}  // namespace vork
