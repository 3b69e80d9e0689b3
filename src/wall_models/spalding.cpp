/*
 * Computes smooth-wall stress from Spalding's law. One-step and two-step set-up both store kappa
 * and B and size nu and rho to the wall points. Each compute gathers nu and rho at the wall again,
 * then lets the kernel solve every point.
 */
#include "wall_models/spalding.hpp"

#include "common/json_utils_lookup.hpp"
#include "wall_models/bcknd/cpu/spalding_cpu.hpp"

namespace vork {

void spalding_t::partial_init(coef_t& c, json_file& json) {
  partial_init_base(c, json);
  json_get_or_lookup_double(json, "kappa", kappa);
  json_get_or_lookup_double(json, "B", B);
  log_settings("Spalding", {{"kappa", kappa}, {"B", B}});
}

void spalding_t::init(std::string_view name, coef_t& c, const std::vector<int32_t>& m,
                      const std::vector<int32_t>& f, int32_t hi, json_file& json) {
  // Read into locals and handed on as arguments, so both ways of one-step set-up store the
  // constants in the same place.
  double k = 0.0, b = 0.0;
  json_get_or_lookup_double(json, "kappa", k);
  json_get_or_lookup_double(json, "B", b);
  init_from_components(name, c, m, f, hi, k, b);
}

void spalding_t::init_from_components(std::string_view name, coef_t& c,
                                      const std::vector<int32_t>& m,
                                      const std::vector<int32_t>& f, int32_t hi, double k,
                                      double b) {
  free();
  init_base(name, c, m, f, hi);
  kappa = k;
  B = b;
  // Sized after init_base, because n_points() reads the mask that it sets.
  nu.init(n_points());
  rho.init(n_points());
}

void spalding_t::finalize(const std::vector<int32_t>& m, const std::vector<int32_t>& f) {
  finalize_base(m, f);
  nu.init(n_points());
  rho.init(n_points());
}

void spalding_t::free() {
  nu.free();
  rho.free();
  free_base();
}

void spalding_t::compute_nu() { wall_nu_and_rho(nu, rho); }

void spalding_t::compute(double, int32_t tstep) {
  compute_nu();
  // Overwrites the count of the previous call, so newton_steps does not accumulate over time
  // steps.
  newton_steps = spalding_compute_cpu(sample(), nu.x(), rho.x(), h.x(), tau_x.x(), tau_y.x(),
                                      tau_z.x(), n_points(), kappa, B, tstep);
}

}  // namespace vork
