/*
 * Computes an eddy viscosity point by point from the velocity gradient. init reads and logs the
 * settings and passes them to init_from_components, which rebuilds the base state and then stores
 * the constant; compute fetches the current velocity and runs the kernel. The kernel borrows
 * fifteen scratch fields, nine for the gradient and six for the strain rate, fills them over the
 * whole mesh, combines them in one loop over the points and hands them back.
 */
#include "les/wale.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/format.hpp"
#include "common/log.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/operators.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"

namespace vork {

void wale_t::init(fluid_scheme_base_t& fluid, json_file& json) {
  std::string nut_name, dtype;
  double c_in = 0.0;
  bool ext = false;
  json_get_or_default_string(json, "nut_field", nut_name, "nut");
  json_get_or_default_string(json, "delta_type", dtype, "pointwise");
  json_get_or_default_double(json, "c_w", c_in, 0.55);
  json_get_or_default_logical(json, "extrapolation", ext, false);
  vork_log.section("LES model");
  vork_log.message("Model : Wale");
  vork_log.message("Delta evaluation : " + dtype);
  vork_log.message("c_w : " + fmt_exp(c_in, 15, 7));
  vork_log.message(std::string("extrapolation : ") + (ext ? "T" : "F"));
  vork_log.end_section();
  init_from_components(fluid, c_in, nut_name, dtype, ext);
}

void wale_t::init_from_components(fluid_scheme_base_t& fluid, double c_w_in,
                                  std::string_view nut_name, std::string_view delta_type_in,
                                  bool if_ext_in) {
  // Drops the state of an earlier set-up first, so the model can be initialized again.
  free();
  init_base(fluid, nut_name, delta_type_in, if_ext_in);
  c_w = c_w_in;
}

void wale_t::compute(double, int32_t) {
  const velocity_t vel = velocity();
  wale_compute_cpu(*nut, *vel.u, *vel.v, *vel.w, *delta, c_w, *coef);
}

void wale_compute_cpu(field_t& nut, const field_t& u, const field_t& v, const field_t& w,
                      const field_t& delta, double c_w, coef_t& coef) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  int32_t idx[15];
  field_t* f[15];
  for (int k = 0; k < 15; ++k) f[k] = &vork_scratch_registry.request_field(idx[k], false);
  les_velocity_gradient(f, u, v, w, coef);
  // s11, s22, s33, s12, s13, s23.
  field_t* const* s = f + 9;
  strain_rate_f(*s[0], *s[1], *s[2], *s[3], *s[4], *s[5], u, v, w, coef);
  for (int k = 0; k < 6; ++k) coef.gs_h->op_fld(*s[k], GS_OP_ADD);
  const int32_t n = nut.size();
  const double* D = delta.x();
  const double* mult = coef.mult.data();
  double* nu = nut.x();
  const double* ap[15];
  for (int k = 0; k < 15; ++k) ap[k] = f[k]->x();
  for (int32_t p = 0; p < n; ++p) {
    double a[3][3], g[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) a[i][j] = ap[3 * i + j][p];
    // g is the matrix product of the gradient with itself, not an element-wise square. In pure
    // shear only a[0][1] is nonzero, so g, P and the viscosity are all 0.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) g[i][j] = a[i][0] * a[0][j] + a[i][1] * a[1][j] + a[i][2] * a[2][j];
    const double T = (g[0][0] + g[1][1] + g[2][2]) / 3.0;
    const double d11 = g[0][0] - T, d22 = g[1][1] - T, d33 = g[2][2] - T;
    const double d12 = 0.5 * (g[0][1] + g[1][0]), d13 = 0.5 * (g[0][2] + g[2][0]),
                 d23 = 0.5 * (g[1][2] + g[2][1]);
    // Each off-diagonal entry is held once but occurs twice in the symmetric tensor, hence the
    // factor 2. Rotation at rate w gives d11 = d22 = -w^2/3 and d33 = 2w^2/3, so P = 2w^4/3.
    const double P = d11 * d11 + d22 * d22 + d33 * d33 + 2.0 * (d12 * d12 + d13 * d13 + d23 * d23);
    const double s11 = ap[9][p], s22 = ap[10][p], s33 = ap[11][p], s12 = ap[12][p],
                 s13 = ap[13][p], s23 = ap[14][p];
    const double Q = s11 * s11 + s22 * s22 + s33 * s33 + 2.0 * (s12 * s12 + s13 * s13 + s23 * s23);
    // The floor matters where the gradient vanishes: P and Q are then 0 and the quotient is 0 /
    // eps = 0 instead of 0 / 0.
    const double den = std::max(std::pow(Q, 2.5) + std::pow(P, 1.25), eps);
    const double op = std::pow(P, 1.5) / den;
    nu[p] = mult[p] * (c_w * c_w * D[p] * D[p] * op);
  }
  for (int k = 14; k >= 0; --k) vork_scratch_registry.relinquish_field_single(idx[k]);
}

}  // namespace vork
