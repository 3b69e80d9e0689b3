/*
 * Computes an eddy viscosity from two invariants of the velocity gradient's Gram matrix and, on
 * request, scales it by a gradient Richardson number. The settings pass from init to
 * init_from_components; compute packs the buoyancy settings into a vreman_buoyancy_t, whose null T
 * switches the correction off, and calls the kernel. There the basic nut is formed first, the
 * correction changes it point by point, and the sum over shared points comes last, so that it also
 * evens out differences the correction leaves between elements.
 */
#include "les/vreman.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/name_text.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"

namespace vork {

void vreman_t::init(fluid_scheme_base_t& fluid, json_file& json) {
  std::string nut_name, dtype, scalar;
  double c_in = 0.0, ri_c = 0.0, t_ref = 0.0;
  bool ext = false, buoyancy = false;
  std::array<double, 3> g_in{0.0, 0.0, 0.0};
  json_get_or_default_string(json, "nut_field", nut_name, "nut");
  json_get_or_default_string(json, "delta_type", dtype, "pointwise");
  json_get_or_lookup_or_default_double(json, "c", c_in, 0.07);
  json_get_or_default_logical(json, "extrapolation", ext, false);
  json_get_or_default_logical(json, "buoyancy_correction", buoyancy, false);
  // These keys are read only with the correction on, so a case without it may leave them out.
  if (buoyancy) {
    json_get_string(json, "scalar_field", scalar);
    if (text_blank(scalar))
      json_stop_bad_value(json, "scalar_field", scalar,
                          "the name of the temperature field, not blank");
    json_get_or_lookup_double(json, "Ri_c", ri_c);
    json_get_or_lookup_double(json, "reference_temperature", t_ref);
    std::vector<double> gv;
    json_get_or_lookup_double_array(json, "g", gv);
    // Checked before gv is indexed below; a shorter array would be read past its end.
    json_check_three(json, "g", gv, "VREMAN: The gravity vector should have 3 components");
    json_check_positive(json, "Ri_c", ri_c,
                        "The critical Richardson number should be positive. ");
    json_check_positive(json, "reference_temperature", t_ref,
                        "The reference temperature should be positive. ");
    g_in = {gv[0], gv[1], gv[2]};
  }
  vork_log.section("LES model");
  vork_log.message("Model : Vreman");
  vork_log.message("Delta evaluation : " + dtype);
  vork_log.message("c : " + fmt_exp(c_in, 15, 7));
  vork_log.message(std::string("extrapolation : ") + (ext ? "T" : "F"));
  vork_log.message(std::string("buoyancy correction : ") + (buoyancy ? "T" : "F"));
  vork_log.end_section();
  init_from_components(fluid, c_in, nut_name, dtype, ext, buoyancy, scalar, ri_c, t_ref, g_in);
  // Set after init_from_components, which clears scalar_key.
  if (buoyancy) scalar_key = json_key_path(json, "scalar_field");
}

void vreman_t::init_from_components(fluid_scheme_base_t& fluid, double c_in,
                                    std::string_view nut_name, std::string_view delta_type_in,
                                    bool if_ext_in, bool buoyancy_correction_in,
                                    std::string_view scalar_field_in, double Ri_c_in,
                                    double reference_temperature_in,
                                    const std::array<double, 3>& g_in) {
  free();
  init_base(fluid, nut_name, delta_type_in, if_ext_in);
  c = c_in;
  buoyancy_correction = buoyancy_correction_in;
  Ri_c = Ri_c_in;
  reference_temperature = reference_temperature_in;
  g = g_in;
  scalar_field = std::string(scalar_field_in);
  scalar_key.clear();
}

void vreman_t::compute(double, int32_t) {
  const velocity_t vel = velocity();
  vreman_buoyancy_t b;
  if (buoyancy_correction) {
    // Looked up at every call, not at initialisation, so the temperature field need only be
    // registered by the first compute.
    b.T = &vork_registry.get_field_by_name(trim_trailing(scalar_field));
    b.Ri_c = Ri_c;
    b.reference_temperature = reference_temperature;
    b.g = g;
  }
  vreman_compute_cpu(*nut, *vel.u, *vel.v, *vel.w, *delta, c, b, *coef);
}

void vreman_compute_cpu(field_t& nut, const field_t& u, const field_t& v, const field_t& w,
                        const field_t& delta, double c, const vreman_buoyancy_t& buoyancy,
                        coef_t& coef) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const auto& g = buoyancy.g;
  const double gn = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
  // Checked before any scratch field is taken.
  if (buoyancy.T != nullptr && gn <= eps)
    vork_error("The gravity vector must have at least one nonzero component");
  int32_t idx[9];
  field_t* a[9];
  for (int k = 0; k < 9; ++k) a[k] = &vork_scratch_registry.request_field(idx[k], false);
  // Sums of the element gradients at shared points; the formula is of degree one in them,
  // so the multiplicity below gives the value of the mean gradient.
  les_velocity_gradient(a, u, v, w, coef);
  const int32_t n = nut.size();
  const double* D = delta.x();
  const double* mult = coef.mult.data();
  double* nu = nut.x();
  const double *a11 = a[0]->x(), *a12 = a[1]->x(), *a13 = a[2]->x();
  const double *a21 = a[3]->x(), *a22 = a[4]->x(), *a23 = a[5]->x();
  const double *a31 = a[6]->x(), *a32 = a[7]->x(), *a33 = a[8]->x();
  for (int32_t i = 0; i < n; ++i) {
    const double b11 = a11[i] * a11[i] + a21[i] * a21[i] + a31[i] * a31[i];
    const double b22 = a12[i] * a12[i] + a22[i] * a22[i] + a32[i] * a32[i];
    const double b33 = a13[i] * a13[i] + a23[i] * a23[i] + a33[i] * a33[i];
    const double b12 = a11[i] * a12[i] + a21[i] * a22[i] + a31[i] * a32[i];
    const double b13 = a11[i] * a13[i] + a21[i] * a23[i] + a31[i] * a33[i];
    const double b23 = a12[i] * a13[i] + a22[i] * a23[i] + a32[i] * a33[i];
    // B is the sum of the principal 2x2 minors of the Gram matrix b, and A its trace. In pure
    // shear, with a12 = 2 alone, only b22 = 4 is nonzero, so B = 0 and nut vanishes.
    double B = b11 * b22 - b12 * b12 + b11 * b33 - b13 * b13 + b22 * b33 - b23 * b23;
    // B cannot be negative in exact arithmetic; rounding can make it so, and the root below would
    // give NaN.
    B = std::max(0.0, B);
    const double A = b11 + b22 + b33;
    // eps avoids 0/0 for a zero gradient. With a11 = 1 and a22 = -1, B = 1 and A = 2, so c = 0.07
    // and D = 0.1 give 0.07 * 0.01 * 0.707 = 4.95e-4 before mult.
    nu[i] = mult[i] * (c * D[i] * D[i] * std::sqrt(B / (A + eps)));
  }
  if (buoyancy.T != nullptr) {
    const double gh[3] = {g[0] / gn, g[1] / gn, g[2] / gn};
    int32_t ti[3];
    field_t* tg[3];
    for (int k = 0; k < 3; ++k) tg[k] = &vork_scratch_registry.request_field(ti[k], false);
    grad_r4(tg[0]->x(), tg[1]->x(), tg[2]->x(), buoyancy.T->x(), coef);
    const double *Tx = tg[0]->x(), *Ty = tg[1]->x(), *Tz = tg[2]->x();
    const double* ai[3][3] = {{a11, a12, a13}, {a21, a22, a23}, {a31, a32, a33}};
    for (int32_t p = 0; p < n; ++p) {
      // Positive when the temperature rises against gravity, that is, in stable stratification: g
      // = (0, 0, -9.81), dT/dz = 0.01 and a reference of 300 give N2 = 3.27e-4.
      const double N2 =
          -(g[0] * Tx[p] + g[1] * Ty[p] + g[2] * Tz[p]) / buoyancy.reference_temperature;
      // The velocity derivative along gravity from the mean gradient (the sums times the
      // multiplicity), matching the element-local temperature gradient.
      double s[3];
      for (int r = 0; r < 3; ++r)
        s[r] = mult[p] * (ai[r][0][p] * gh[0] + ai[r][1][p] * gh[1] + ai[r][2][p] * gh[2]);
      // The part of s along gravity is removed, so S2 holds only the shear of the velocity
      // components normal to gravity.
      const double sg = s[0] * gh[0] + s[1] * gh[1] + s[2] * gh[2];
      double S2 = 0.0;
      for (int r = 0; r < 3; ++r) {
        const double h = s[r] - gh[r] * sg;
        S2 += h * h;
      }
      // eps keeps the quotient finite where there is no shear. There a stable N2 gives a very
      // large Ri and an unstable one a very large negative Ri.
      const double Ri = N2 / (eps + S2);
      // The test keeps the radicand from going negative, given Ri_c > 0. For N2 = 3.27e-4 and S2 =
      // 0.01, Ri = 0.0327, and Ri_c = 0.25 gives a factor of 0.932; a negative Ri gives a factor
      // above 1. Beyond Ri_c nut becomes eps, not zero. It takes no mult because nu[p] already
      // stands for the mean gradient.
      nu[p] = Ri <= buoyancy.Ri_c ? nu[p] * std::sqrt(1.0 - Ri / buoyancy.Ri_c) : eps;
    }
    for (int k = 2; k >= 0; --k) vork_scratch_registry.relinquish_field_single(ti[k]);
  }
  coef.gs_h->op_fld(nut, GS_OP_ADD);
  col2(nu, mult, n);
  for (int k = 8; k >= 0; --k) vork_scratch_registry.relinquish_field_single(idx[k]);
}

}  // namespace vork
