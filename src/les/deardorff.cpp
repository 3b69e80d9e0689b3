/*
 * Computes a subgrid eddy viscosity, two diffusivities and an energy source point by point from
 * the transported energy, the temperature gradient and the velocity gradient. init reads and
 * checks the case keys, claims the output fields and hands over to init_from_components, which
 * registers them and keeps their addresses. Each compute then looks its inputs up by name and runs
 * deardorff_compute_cpu, which overwrites the four outputs. The transported energy is both input
 * and output, as the kernel raises values that are too small.
 */
#include "les/deardorff.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "fluid/fluid_scheme_base.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"

namespace vork {

void deardorff_t::init(fluid_scheme_base_t& fluid, json_file& json) {
  std::string t_name, k_name, nut_name, ta_name, ka_name, ks_name, dtype;
  double ck = 0.0, t0 = 0.0;
  std::vector<double> gv;
  bool ext = false;
  json_get_or_default_string(json, "temperature_field", t_name, "temperature");
  json_get_or_default_string(json, "TKE_field", k_name, "TKE");
  json_get_or_default_string(json, "nut_field", nut_name, "nut");
  json_get_or_default_string(json, "temperature_alphat_field", ta_name, "temperature_alphat");
  json_get_or_default_string(json, "TKE_alphat_field", ka_name, "TKE_alphat");
  json_get_or_default_string(json, "TKE_source_field", ks_name, "TKE_source");
  json_get_or_default_string(json, "delta_type", dtype, "pointwise");
  json_get_or_lookup_or_default_double(json, "c_k", ck, 0.1);
  json_get_or_lookup_double(json, "T0", t0);
  json_get_or_lookup_double_array(json, "g", gv);
  // The length has to be checked before gv[0] to gv[2] are read in the call below.
  json_check_three(json, "g", gv, "The gravity vector should have 3 components");
  json_get_or_default_logical(json, "extrapolation", ext, false);
  if (ext) vork_error("Extrapolation is not implemented for the Deardorff model.");
  // A reference temperature of zero or below makes the stratification non-finite.
  json_check_positive(json, "T0", t0, "The reference temperature should be positive. ");
  // Its diffusivities and source are the model's own: fields of their own, distinct from its
  // filter width and eddy viscosity, that no other part of the case may write.
  json_check_own_fields(json, {{"", "les_delta"},
                               {"nut_field", nut_name},
                               {"temperature_alphat_field", ta_name},
                               {"TKE_alphat_field", ka_name},
                               {"TKE_source_field", ks_name}});
  // The owner is named by the model's own path without its final dot, so "a.b." becomes "a.b"; an
  // empty path gets a readable substitute.
  std::string owner = json_key_path(json, "");
  if (!owner.empty() && owner.back() == '.') owner.pop_back();
  if (owner.empty()) owner = "the deardorff model";
  json_add_owned_field(json, "temperature_alphat_field", ta_name, fluid.dofmap, owner);
  json_add_owned_field(json, "TKE_alphat_field", ka_name, fluid.dofmap, owner);
  json_add_owned_field(json, "TKE_source_field", ks_name, fluid.dofmap, owner);
  vork_log.section("LES model");
  vork_log.message("Model : deardorff");
  vork_log.message("Delta evaluation : " + dtype);
  vork_log.message("c_k : " + fmt_exp(ck, 15, 7));
  vork_log.message(std::string("extrapolation : ") + (ext ? "T" : "F"));
  vork_log.end_section();
  init_from_components(fluid, ck, t0, t_name, k_name, nut_name, ta_name, ka_name, ks_name,
                       {gv[0], gv[1], gv[2]}, dtype, false);
  // The keys are stored last because init_from_components starts with free, which clears them.
  temperature_key = json_key_path(json, "temperature_field");
  tke_key = json_key_path(json, "TKE_field");
}

void deardorff_t::init_from_components(
    fluid_scheme_base_t& fluid, double c_k_in, double T0_in,
    std::string_view temperature_field_name_in, std::string_view tke_field_name_in,
    std::string_view nut_name, std::string_view temperature_alphat_name,
    std::string_view tke_alphat_name, std::string_view tke_source_name,
    const std::array<double, 3>& g_in, std::string_view delta_type_in, bool if_ext_in) {
  // free empties the stored names before the arguments are read, so the two field name arguments
  // must not be views of this object's own strings.
  free();
  init_base(fluid, nut_name, delta_type_in, if_ext_in);
  // The names are trimmed here and in the lookups below alike, so trailing blanks cannot make the
  // two disagree.
  for (std::string_view name : {temperature_alphat_name, tke_alphat_name, tke_source_name})
    vork_registry.add_field(fluid.dofmap, trim_trailing(name), true);
  temperature_alphat = &vork_registry.get_field_by_name(trim_trailing(temperature_alphat_name));
  tke_alphat = &vork_registry.get_field_by_name(trim_trailing(tke_alphat_name));
  tke_source = &vork_registry.get_field_by_name(trim_trailing(tke_source_name));
  c_k = c_k_in;
  T0 = T0_in;
  temperature_field_name = std::string(temperature_field_name_in);
  tke_field_name = std::string(tke_field_name_in);
  // A gravity of (0, 0, -9.81) is kept as (0, 0, 9.81), which makes the product with the
  // temperature gradient positive where temperature rises with height, the stable case.
  g = {-g_in[0], -g_in[1], -g_in[2]};
}

void deardorff_t::free() {
  // Only the addresses are dropped; the fields stay in the registry.
  temperature_alphat = tke_alphat = tke_source = nullptr;
  temperature_field_name.clear();
  tke_field_name.clear();
  temperature_key.clear();
  tke_key.clear();
  free_base();
}

void deardorff_t::compute(double, int32_t) {
  // Looking the inputs up at each call means they need not exist yet when the model is
  // initialised.
  field_t& k = vork_registry.get_field_by_name(trim_trailing(tke_field_name));
  const field_t& T = vork_registry.get_field_by_name(trim_trailing(temperature_field_name));
  const field_t& u = vork_registry.get_field_by_name("u");
  const field_t& v = vork_registry.get_field_by_name("v");
  const field_t& w = vork_registry.get_field_by_name("w");
  deardorff_compute_cpu(*coef, k, T, u, v, w, *nut, *temperature_alphat, *tke_alphat,
                        *tke_source, *delta, c_k, T0, g);
}

void deardorff_compute_cpu(coef_t& coef, field_t& k, const field_t& T, const field_t& u,
                           const field_t& v, const field_t& w, field_t& nut,
                           field_t& temperature_alphat, field_t& tke_alphat, field_t& tke_source,
                           const field_t& delta, double c_k, double T0,
                           const std::array<double, 3>& g) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const int32_t n = nut.size();
  const double* mult = coef.mult.data();
  int32_t idx[12];
  field_t* f[12];
  for (int m = 0; m < 12; ++m) f[m] = &vork_scratch_registry.request_field(idx[m], false);
  // The temperature gradient, then the velocity gradient, each the mean over the elements
  // sharing a point.
  grad_r4(f[0]->x(), f[1]->x(), f[2]->x(), T.x(), coef);
  for (int m = 0; m < 3; ++m) coef.gs_h->op_fld(*f[m], GS_OP_ADD);
  // The sum over the sharing elements times mult is their mean: values 1 and 3 at a point shared
  // by two elements add to 4 and become 2.
  for (int m = 0; m < 3; ++m) col2(f[m]->x(), mult, n);
  les_velocity_gradient(f + 3, u, v, w, coef);
  // Only the weight is applied here, so les_velocity_gradient must already have summed its nine
  // fields at shared points.
  for (int m = 3; m < 12; ++m) col2(f[m]->x(), mult, n);
  const double *Tx = f[0]->x(), *Ty = f[1]->x(), *Tz = f[2]->x();
  const double* a[9];
  for (int m = 0; m < 9; ++m) a[m] = f[3 + m]->x();
  double* kk = k.x();
  const double* D = delta.x();
  double *nu = nut.x(), *ta = temperature_alphat.x(), *ka = tke_alphat.x(), *src = tke_source.x();
  for (int32_t i = 0; i < n; ++i) {
    // The floor keeps the stable mixing length above zero, and with it the division by l in the
    // dissipation.
    if (kk[i] < eps) kk[i] = eps;
    const double gT = g[0] * Tx[i] + g[1] * Ty[i] + g[2] * Tz[i];
    const double N2 = gT / T0;
    // Stratification can only shorten the length, never lift it above the filter width. With k =
    // 0.01 and N2 = 0.0001 the stable limit is 0.76 * 10 = 7.6, so a width of 10 gives 7.6 and a
    // width of 5 stays 5. Testing N2 first keeps the root and the division away from zero and
    // negative values.
    const double l = N2 > 0.0 ? std::min(0.76 * std::sqrt(kk[i] / N2), D[i]) : D[i];
    nu[i] = c_k * l * std::sqrt(kk[i]);
    // The factor is 3 where l equals the filter width and falls towards 1 as stratification
    // shortens l.
    ta[i] = nu[i] * (1.0 + 2.0 * l / D[i]);
    ka[i] = 2.0 * nu[i];
    const double a11 = a[0][i], a12 = a[1][i], a13 = a[2][i], a21 = a[3][i], a22 = a[4][i],
                 a23 = a[5][i], a31 = a[6][i], a32 = a[7][i], a33 = a[8][i];
    // The bracket is twice the squared strain rate; a single shear a12 = 2 gives P = 4 nu.
    const double P = nu[i] * (2.0 * a11 * a11 + 2.0 * a22 * a22 + 2.0 * a33 * a33 +
                              (a12 + a21) * (a12 + a21) + (a13 + a31) * (a13 + a31) +
                              (a23 + a32) * (a23 + a32));
    // Buoyancy drains energy where N2 is positive and feeds it where N2 is negative.
    const double B = -ta[i] * gT / T0;
    // The dissipation coefficient is 0.19 + 0.74 = 0.93 at l equal to the filter width and drops
    // towards 0.19 for short lengths.
    const double Dis = -std::sqrt(kk[i] * kk[i] * kk[i]) * (0.19 + 0.74 * l / D[i]) / l;
    src[i] = P + B + Dis;
  }
  for (int m = 11; m >= 0; --m) vork_scratch_registry.relinquish_field_single(idx[m]);
}

}  // namespace vork
