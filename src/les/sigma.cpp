/*
 * Computes an eddy viscosity from the singular values of the velocity gradient. The settings go
 * from init to init_from_components; compute then passes the current velocity and the stored
 * filter width to sigma_compute_cpu, which evaluates sigma_operator at each point. The kernel
 * applies the multiplicity twice, once for the summed gradients and once for the closing sum of
 * nut.
 */
#include "les/sigma.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/format.hpp"
#include "common/log.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"

namespace vork {

void sigma_t::init(fluid_scheme_base_t& fluid, json_file& json) {
  std::string nut_name, dtype;
  double c_in = 0.0;
  bool ext = false;
  json_get_or_default_string(json, "nut_field", nut_name, "nut");
  json_get_or_default_string(json, "delta_type", dtype, "pointwise");
  json_get_or_default_double(json, "c", c_in, 1.35);
  json_get_or_default_logical(json, "extrapolation", ext, false);
  vork_log.section("LES model");
  vork_log.message("Model : Sigma");
  vork_log.message("Delta evaluation : " + dtype);
  vork_log.message("c : " + fmt_exp(c_in, 15, 7));
  vork_log.message(std::string("extrapolation : ") + (ext ? "T" : "F"));
  vork_log.end_section();
  init_from_components(fluid, c_in, nut_name, dtype, ext);
}

void sigma_t::init_from_components(fluid_scheme_base_t& fluid, double c_in,
                                   std::string_view nut_name, std::string_view delta_type_in,
                                   bool if_ext_in) {
  free();
  init_base(fluid, nut_name, delta_type_in, if_ext_in);
  c = c_in;
}

void sigma_t::compute(double, int32_t) {
  const velocity_t vel = velocity();
  sigma_compute_cpu(*nut, *vel.u, *vel.v, *vel.w, *delta, c, *coef);
}

// Works on G = a^T a, whose eigenvalues are the squared singular values. A diagonal G is read off
// directly; otherwise the eigenvalues come from the trigonometric solution of the characteristic
// cubic. For a = diag(3, 2, 1), G = diag(9, 4, 1), s = (3, 2, 1) and D = 1 * 1 * 1 / 9 = 0.111.
double sigma_operator(const double a[9], double s[3]) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  constexpr double pi_3 = 1.0471975511965976;
  const double a11 = a[0], a12 = a[1], a13 = a[2], a21 = a[3], a22 = a[4], a23 = a[5],
               a31 = a[6], a32 = a[7], a33 = a[8];
  double G11 = a11 * a11 + a21 * a21 + a31 * a31;
  double G22 = a12 * a12 + a22 * a22 + a32 * a32;
  double G33 = a13 * a13 + a23 * a23 + a33 * a33;
  double G12 = a11 * a12 + a21 * a22 + a31 * a32;
  double G13 = a11 * a13 + a21 * a23 + a31 * a33;
  double G23 = a12 * a13 + a22 * a23 + a32 * a33;
  // The cut is absolute: a gradient with all entries 5e-9 has G entries of 7.5e-17, below eps, and
  // so counts as zero.
  for (double* g : {&G11, &G12, &G13, &G22, &G23, &G33})
    if (std::fabs(*g) < eps) *g = 0.0;
  double s1, s2, s3;
  const double off = G12 * G12 + G13 * G13 + G23 * G23;
  if (off < eps) {
    s1 = std::sqrt(std::max(0.0, std::max({G11, G22, G33})));
    s3 = std::sqrt(std::max(0.0, std::min({G11, G22, G33})));
    // The trace is the sum of the squares, so the middle value is what the other two leave; fabs
    // keeps a rounding residue below zero out of the root.
    s2 = std::sqrt(std::fabs(G11 + G22 + G33 - s1 * s1 - s3 * s3));
  } else {
    const double I1 = std::max(0.0, G11 + G22 + G33);
    const double I2 = std::max(0.0, G11 * G22 + G11 * G33 + G22 * G33 - off);
    const double I3 = std::max(0.0, G11 * G22 * G33 + 2.0 * G12 * G13 * G23 -
                                        (G11 * G23 * G23 + G22 * G13 * G13 + G33 * G12 * G12));
    const double a1 = std::max(0.0, I1 * I1 / 9.0 - I2 / 3.0);
    const double a2 = I1 * I1 * I1 / 27.0 - I1 * I2 / 6.0 + I3 / 2.0;
    if (a1 == 0.0) {
      // Three equal singular values (r has no value when a2 is zero too): D = 0.
      s[0] = s[1] = s[2] = std::sqrt(I1 / 3.0);
      return 0.0;
    }
    // r is the cosine of three times theta. At r = 1 the two smaller eigenvalues coincide, at r =
    // -1 the two larger: eigenvalues 4, 1, 1 give I1 = 6, I2 = 9, I3 = 4, a1 = 1 and a2 = 1, so r
    // = 1 and s = (2, 1, 1). Rounding can carry r past these ends, where acos is undefined, hence
    // the inequalities.
    const double r = a2 / std::sqrt(a1 * a1 * a1);
    const double sa = std::sqrt(a1);
    // Arguments made slightly negative by rounding are clamped at 0 like the others.
    if (r <= -1.0) {
      s1 = std::sqrt(std::max(0.0, I1 / 3.0 + sa));
      s2 = s1;
      s3 = std::sqrt(std::max(0.0, I1 / 3.0 - 2.0 * sa));
    } else if (r >= 1.0) {
      s1 = std::sqrt(std::max(0.0, I1 / 3.0 + 2.0 * sa));
      s2 = std::sqrt(std::max(0.0, I1 / 3.0 - sa));
      s3 = s2;
    } else {
      const double theta = std::acos(r) / 3.0;
      s1 = std::sqrt(std::max(0.0, I1 / 3.0 + 2.0 * sa * std::cos(theta)));
      // I3 is the product of the eigenvalues; when it vanishes, s3 is set to exactly 0, which
      // makes D zero as well.
      if (std::fabs(I3) < eps) {
        s2 = std::sqrt(std::fabs(I1 - s1 * s1));
        s3 = 0.0;
      } else {
        s2 = std::sqrt(std::max(0.0, I1 / 3.0 - 2.0 * sa * std::cos(pi_3 + theta)));
        s3 = std::sqrt(std::fabs(I1 - s1 * s1 - s2 * s2));
      }
    }
  }
  s[0] = s1;
  s[1] = s2;
  s[2] = s3;
  // With s1 >= s2 >= s3 no factor is negative; the test on s1 avoids 0/0 for a zero gradient.
  const double D = s1 > 0.0 ? (s1 - s2) * s3 * (s2 - s3) / (s1 * s1) : 0.0;
  return std::max(0.0, D);
}

void sigma_compute_cpu(field_t& nut, const field_t& u, const field_t& v, const field_t& w,
                       const field_t& delta, double c, coef_t& coef) {
  int32_t idx[9];
  field_t* a[9];
  for (int k = 0; k < 9; ++k) a[k] = &vork_scratch_registry.request_field(idx[k], false);
  les_velocity_gradient(a, u, v, w, coef);
  const int32_t n = nut.size();
  const double* D = delta.x();
  const double* mult = coef.mult.data();
  double* nu = nut.x();
  const double* ap[9];
  for (int k = 0; k < 9; ++k) ap[k] = a[k]->x();
  for (int32_t i = 0; i < n; ++i) {
    double g[9], s[3];
    for (int k = 0; k < 9; ++k) g[k] = ap[k][i];
    const double op = sigma_operator(g, s);
    // Apart from the eps cuts, op is of degree one in the gradient, so mult turns the value for
    // the summed gradient into that for the mean one.
    nu[i] = mult[i] * ((c * D[i]) * (c * D[i]) * op);
  }
  coef.gs_h->op_fld(nut, GS_OP_ADD);
  col2(nu, mult, n);
  for (int k = 8; k >= 0; --k) vork_scratch_registry.relinquish_field_single(idx[k]);
}

}  // namespace vork
