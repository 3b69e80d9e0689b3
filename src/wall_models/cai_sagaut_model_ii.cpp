/*
 * Connects the explicit wall law to the wall-model interface: it reads the constants, sizes the
 * viscosity and density vectors and passes everything to the CPU kernel. Set-up runs either
 * through init in one go, or through partial_init followed by finalize once the mask and facets
 * are known. Both ways must be complete before compute, which writes into nu and rho.
 */
#include "wall_models/cai_sagaut_model_ii.hpp"

#include "common/json_utils_lookup.hpp"
#include "wall_models/bcknd/cpu/cai_sagaut_model_ii_cpu.hpp"

namespace vork {

void cai_sagaut_model_ii_t::read(json_file& json) {
  json_get_or_lookup_double(json, "kappa", kappa);
  json_get_or_lookup_double(json, "B", B);
  json_get_or_lookup_or_default_double(json, "p", p, 1.138);
  json_get_or_lookup_or_default_double(json, "s", s, 217.8);
}

void cai_sagaut_model_ii_t::partial_init(coef_t& c, json_file& json) {
  partial_init_base(c, json);
  read(json);
}

void cai_sagaut_model_ii_t::init(std::string_view name, coef_t& c, const std::vector<int32_t>& m,
                                 const std::vector<int32_t>& f, int32_t hi, json_file& json) {
  // The constants are read into the members and then passed by value, so the free() and
  // init_base() calls that follow work on a model whose constants are set again afterwards.
  read(json);
  init_from_components(name, c, m, f, hi, kappa, B, p, s);
}

void cai_sagaut_model_ii_t::init_from_components(std::string_view name, coef_t& c,
                                                 const std::vector<int32_t>& m,
                                                 const std::vector<int32_t>& f, int32_t hi,
                                                 double k, double b, double pp, double ss) {
  // Releasing first lets an already initialised model be set up again with another mask.
  free();
  init_base(name, c, m, f, hi);
  kappa = k;
  B = b;
  p = pp;
  s = ss;
  nu.init(n_points());
  rho.init(n_points());
}

void cai_sagaut_model_ii_t::finalize(const std::vector<int32_t>& m,
                                     const std::vector<int32_t>& f) {
  // The base is finalized first because the vectors below are sized by n_points(), which belongs
  // to the mask given here.
  finalize_base(m, f);
  nu.init(n_points());
  rho.init(n_points());
}

void cai_sagaut_model_ii_t::free() {
  rho.free();
  nu.free();
  free_base();
}

void cai_sagaut_model_ii_t::compute_nu_and_rho() { wall_nu_and_rho(nu, rho); }

void cai_sagaut_model_ii_t::compute(double, int32_t) {
  // Viscosity and density are refreshed on each call, so changes in them reach the stress; the
  // time and step number play no part.
  compute_nu_and_rho();
  cai_sagaut_model_ii_compute_cpu(sample(), nu.x(), rho.x(), h.x(), tau_x.x(), tau_y.x(),
                                  tau_z.x(), n_points(), kappa, B, p, s);
}

}  // namespace vork
