/*
 * Computes an eddy viscosity from the magnitude of the strain rate. The settings go from init to
 * init_from_components, and compute hands the current velocity, the stored filter width and c_s to
 * the kernel. The kernel sums the strain components over shared points before taking the
 * magnitude, then averages the resulting nut over the same points.
 */
#include "les/smagorinsky.hpp"

#include <cmath>

#include "common/format.hpp"
#include "common/log.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"

namespace vork {

void smagorinsky_t::init(fluid_scheme_base_t& fluid, json_file& json) {
  std::string nut_name, dtype;
  double cs = 0.0;
  bool ext = false;
  json_get_or_default_string(json, "nut_field", nut_name, "nut");
  json_get_or_default_string(json, "delta_type", dtype, "pointwise");
  json_get_or_default_double(json, "c_s", cs, 0.17);
  json_get_or_default_logical(json, "extrapolation", ext, false);
  vork_log.section("LES model");
  vork_log.message("Model : Smagorinsky");
  vork_log.message("Delta evaluation : " + dtype);
  vork_log.message("c_s : " + fmt_exp(cs, 15, 7));
  vork_log.message(std::string("extrapolation : ") + (ext ? "T" : "F"));
  vork_log.end_section();
  init_from_components(fluid, cs, nut_name, dtype, ext);
}

void smagorinsky_t::init_from_components(fluid_scheme_base_t& fluid, double c_s_in,
                                         std::string_view nut_name,
                                         std::string_view delta_type_in, bool if_ext_in) {
  // Comes first so that a model already in use can be initialised again with other settings.
  free();
  init_base(fluid, nut_name, delta_type_in, if_ext_in);
  c_s = c_s_in;
}

void smagorinsky_t::compute(double, int32_t) {
  const velocity_t vel = velocity();
  smagorinsky_compute_cpu(*nut, *vel.u, *vel.v, *vel.w, *delta, c_s, *coef);
}

void smagorinsky_compute_cpu(field_t& nut, const field_t& u, const field_t& v, const field_t& w,
                             const field_t& delta, double c_s, coef_t& coef) {
  int32_t idx[6];
  field_t* s[6];
  for (int k = 0; k < 6; ++k) s[k] = &vork_scratch_registry.request_field(idx[k], false);
  strain_rate_f(*s[0], *s[1], *s[2], *s[3], *s[4], *s[5], u, v, w, coef);
  // Sums of the element values at shared points: |S| is of degree one in them, so the
  // multiplicity applied below gives the magnitude of the mean tensor.
  for (int k = 0; k < 6; ++k) coef.gs_h->op_fld(*s[k], GS_OP_ADD);
  const int32_t n = nut.size();
  // The pointers follow the argument order of strain_rate_f above: the three diagonal components,
  // then 12, 13 and 23.
  const double *s11 = s[0]->x(), *s22 = s[1]->x(), *s33 = s[2]->x();
  const double *s12 = s[3]->x(), *s13 = s[4]->x(), *s23 = s[5]->x();
  const double* D = delta.x();
  const double* mult = coef.mult.data();
  double* nu = nut.x();
  for (int32_t i = 0; i < n; ++i) {
    // This is sqrt(2 S_ij S_ij); each off-diagonal component occurs twice in the full tensor,
    // hence 4 instead of 2. With s12 = 1 alone, S = 2, and D = 0.1 with c_s = 0.17 gives 0.01 *
    // 0.0289 * 2 = 5.78e-4.
    const double S = std::sqrt(2.0 * (s11[i] * s11[i] + s22[i] * s22[i] + s33[i] * s33[i]) +
                               4.0 * (s12[i] * s12[i] + s13[i] * s13[i] + s23[i] * s23[i]));
    nu[i] = mult[i] * (D[i] * D[i] * c_s * c_s * S);
  }
  // Two elements sharing a point with s12 of 1 and 3 both hold the sum 4, so S = 8 and mult = 0.5
  // gives 4, the magnitude for the mean 2. Adding the two copies gives 8, and the second mult
  // restores 4.
  coef.gs_h->op_fld(nut, GS_OP_ADD);
  col2(nu, mult, n);
  for (int k = 5; k >= 0; --k) vork_scratch_registry.relinquish_field_single(idx[k]);
}

}  // namespace vork
