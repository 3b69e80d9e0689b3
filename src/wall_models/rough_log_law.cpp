/*
 * Turns the velocity sampled off a rough wall into wall stress with a logarithmic law. Set-up
 * takes one step through init or two through partial_init and finalize; both leave kappa, B and z0
 * stored and rho sized to the wall points. Each compute then refreshes rho and passes samples,
 * heights and constants to the CPU kernel, which fills the stress arrays.
 */
#include "wall_models/rough_log_law.hpp"

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "wall_models/bcknd/cpu/rough_log_law_cpu.hpp"

namespace vork {

namespace {
const char* const z0_positive = "Roughlog WM: Roughness z0 must be greater than 0.";
}

void rough_log_law_t::read(json_file& json) {
  json_get_or_lookup_or_default_double(json, "kappa", kappa, 0.4);
  json_get_or_lookup_or_default_double(json, "B", B, 0.0);
  json_get_or_lookup_double(json, "z0", z0);
  // Written as a negated comparison so that a NaN z0 stops here too; z0 <= 0.0 would let it
  // through.
  if (!(z0 > 0.0))
    vork_error(std::string(z0_positive) + " " +
               json_bad_value_text(json, "z0", z0, "greater than 0"));
}

void rough_log_law_t::partial_init(coef_t& c, json_file& json) {
  partial_init_base(c, json);
  read(json);
  log_settings("Rough log law", {{"kappa", kappa}, {"B", B}, {"z0", z0}});
}

void rough_log_law_t::init(std::string_view name, coef_t& c, const std::vector<int32_t>& m,
                           const std::vector<int32_t>& f, int32_t hi, json_file& json) {
  read(json);
  init_from_components(name, c, m, f, hi, kappa, B, z0);
}

void rough_log_law_t::init_from_components(std::string_view name, coef_t& c,
                                           const std::vector<int32_t>& m,
                                           const std::vector<int32_t>& f, int32_t hi, double k,
                                           double b, double z) {
  free();
  init_base(name, c, m, f, hi);
  kappa = k;
  B = b;
  z0 = z;
  rho.init(n_points());
  // The heights exist once init_base has run find_points, so this test cannot come earlier. With
  // z0 = 0.1, a point at h = 0.1 stops the run, since ln(h/z0) would be 0.
  for (int32_t i = 0; i < n_points(); ++i) {
    if (z0 >= h.x()[i]) {
      vork_error(
          "Roughlog WM: Sampling height h must be greater than roughness z0. Increase h_index "
          "or decrease z0.");
    }
  }
  if (z0 <= 0.0) vork_error(z0_positive);
}

void rough_log_law_t::finalize(const std::vector<int32_t>& m, const std::vector<int32_t>& f) {
  // ln(h/z0) has no meaning for z0 <= 0; z0 comes from the case file, so every rank stops
  // here alike, before the collective set-up.
  if (z0 <= 0.0) vork_error(z0_positive);
  finalize_base(m, f);
  // Comes after finalize_base, which sets the mask; before that n_points() is 0.
  rho.init(n_points());
}

void rough_log_law_t::free() {
  rho.free();
  free_base();
}

void rough_log_law_t::extract_properties() { gather_at_wall(rho, *rho_field); }

void rough_log_law_t::compute(double, int32_t) {
  extract_properties();
  rough_log_law_compute_cpu(sample(), h.x(), tau_x.x(), tau_y.x(), tau_z.x(), n_points(), kappa,
                            rho.x(), B, z0);
}

}  // namespace vork
