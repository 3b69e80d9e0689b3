/*
 * Finds the Smagorinsky coefficient from the resolved flow itself by comparing it with a
 * test-filtered copy, then sets the eddy viscosity to coefficient times squared filter width times
 * strain rate magnitude. Each compute builds the strain rate, then the tensors lij and mij,
 * contracts them into num and den, and divides. num and den are running averages that carry over
 * between calls, so a repeated call within a step averages again. The six-entry arrays share one
 * component order, 11, 22, 33, 12, 13, 23, and every loop relies on it.
 */
#include "les/dynamic_smagorinsky.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "fluid/fluid_scheme_base.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"

namespace vork {

void dynamic_smagorinsky_t::init(fluid_scheme_base_t& fluid, json_file& json) {
  std::string nut_name, dtype;
  bool ext = false;
  json_get_or_default_string(json, "nut_field", nut_name, "nut");
  json_get_or_default_string(json, "delta_type", dtype, "pointwise");
  json_get_or_default_logical(json, "extrapolation", ext, false);
  // Releasing first lets init be called again on a built model. init_base has to come before the
  // filter's init, which takes the base's coef.
  free();
  init_base(fluid, nut_name, dtype, ext);
  json_file tf;
  // Its filter's keys are read with defaults, which a value in its place cannot take.
  json_check_object(json, "test_filter");
  json_get_subdict(json, "test_filter", tf);
  test_filter.init(tf, *coef);
  if (json_find(json, "filter.transfer_function") != nullptr)
    vork_error("Dynamic Smagorinsky model does not support transfer function specified in the "
               "json file. Please hard-code it in subroutine set_ds_filt() in "
               "src/les/dynamic_smagorisnky");
  if (json_find(json, "filter.type") != nullptr) {
    std::string ftype;
    json_get_string(json, "filter.type", ftype);
    if (trim_trailing(ftype) != "elementwise")
      vork_error("Currently only elementwise filter is supported for dynamic smagorinsky model.");
  }
  // This replaces part of the transfer function, so it must follow the filter's own init, which
  // supplies nx.
  set_ds_filt(test_filter);
  vork_log.section("LES model");
  vork_log.message("Model : Dynamic Smagorinsky");
  vork_log.message("Delta evaluation : " + dtype);
  vork_log.message("Test filter type : " + test_filter.elementwise_filter_type);
  vork_log.message(std::string("extrapolation : ") + (ext ? "T" : "F"));
  vork_log.end_section();
  dofmap_t& dof = fluid.dofmap;
  // num and den keep their values between steps; c_dyn, mij and lij are rewritten by each compute.
  c_dyn.init_external_dof(dof, "ds_c_dyn");
  num.init_external_dof(dof, "ds_num");
  den.init_external_dof(dof, "ds_den");
  for (int i = 0; i < 6; ++i) {
    mij[i].init_external_dof(dof);
    lij[i].init_external_dof(dof);
  }
}

void dynamic_smagorinsky_t::free() {
  c_dyn.free();
  for (int i = 0; i < 6; ++i) {
    mij[i].free();
    lij[i].free();
  }
  num.free();
  den.free();
  test_filter.free();
  free_base();
}

void dynamic_smagorinsky_t::compute(double, int32_t tstep) {
  const velocity_t vel = velocity();
  dynamic_smagorinsky_compute_cpu(tstep, *coef, *nut, *delta, c_dyn, test_filter, mij, lij, num,
                                  den, *vel.u, *vel.v, *vel.w);
}

void set_ds_filt(elementwise_filter_t& filter) {
  const int32_t nx = filter.nx;
  // With nx = 2 the write to trnsfr[k + 1] below would land at index 2, past the last mode.
  if (nx <= 2)
    vork_error("Dynamic Smagorinsky model error: test filter is not defined for the current "
               "polynomial order");
  // The cut-off is centred on mode nx / 2. For nx = 8, k is 4: modes 3, 4 and 5 get 0.95, 0.5 and
  // 0.05, modes 6 and 7 get zero, and modes 0 to 2 keep what the filter already held.
  const int32_t k = nx / 2;
  filter.trnsfr[k - 1] = 0.95;
  filter.trnsfr[k] = 0.5;
  filter.trnsfr[k + 1] = 0.05;
  for (int32_t i = k + 2; i < nx; ++i) filter.trnsfr[i] = 0.0;
  // nt feeds the width ratio in compute_mij_cpu. As k is at least 1 here, nt is at least 2 and nt
  // - 1 is never zero there.
  filter.nt = k + 1;
  filter.build_1d();
}

namespace {

// L_ij = F(u_i) F(u_j) - F(u_i u_j).
void compute_lij_cpu(std::array<field_t, 6>& lij, const field_t& u, const field_t& v,
                     const field_t& w, elementwise_filter_t& F, int32_t n) {
  int32_t idx[3];
  field_t* f[3];
  for (int k = 0; k < 3; ++k) f[k] = &vork_scratch_registry.request_field(idx[k], false);
  F.apply(*f[0], u);
  F.apply(*f[1], v);
  F.apply(*f[2], w);
  // The index pairs spell out the component order: entry 4 is the pair (0, 2), the product of u
  // and w.
  constexpr int pi[6] = {0, 1, 2, 0, 0, 1}, pj[6] = {0, 1, 2, 1, 2, 2};
  for (int c = 0; c < 6; ++c) {
    const double *a = f[pi[c]]->x(), *b = f[pj[c]]->x();
    double* l = lij[c].x();
    for (int32_t i = 0; i < n; ++i) l[i] = a[i] * b[i];
  }
  // The filtered velocities are no longer needed: their fields hold the products now.
  const field_t* vel[3] = {&u, &v, &w};
  for (int c = 0; c < 6; ++c) {
    const double *a = vel[pi[c]]->x(), *b = vel[pj[c]]->x();
    double* p = f[0]->x();
    for (int32_t i = 0; i < n; ++i) p[i] = a[i] * b[i];
    F.apply(*f[1], *f[0]);
    sub2(lij[c].x(), f[1]->x(), n);
  }
  for (int k = 2; k >= 0; --k) vork_scratch_registry.relinquish_field_single(idx[k]);
}

// M_ij = delta^2 (r^2 F(|S|) F(S_ij) - F(|S| S_ij)), r = (nx - 1) / (nt - 1).
void compute_mij_cpu(std::array<field_t, 6>& mij, field_t* const s[6], const field_t& s_abs,
                     elementwise_filter_t& F, const field_t& delta, int32_t n) {
  // The ratio of test filter width to grid width; nx = 8 and nt = 5 give 7 / 4 = 1.75, so the
  // first term is scaled by 3.0625.
  const double r = static_cast<double>(F.nx - 1) / static_cast<double>(F.nt - 1);
  int32_t idx[3];
  field_t* f[3];
  for (int k = 0; k < 3; ++k) f[k] = &vork_scratch_registry.request_field(idx[k], false);
  F.apply(*f[0], s_abs);
  const double* fs = f[0]->x();
  for (int c = 0; c < 6; ++c) {
    F.apply(*f[1], *s[c]);
    const double* fsij = f[1]->x();
    double* m = mij[c].x();
    for (int32_t i = 0; i < n; ++i) m[i] = r * r * fs[i] * fsij[i];
  }
  const double* sa = s_abs.x();
  for (int c = 0; c < 6; ++c) {
    const double* sij = s[c]->x();
    double* p = f[1]->x();
    // The product is formed before filtering, while the loop above multiplied fields already
    // filtered; the difference between the two is what M measures. f[1] can be reused as its
    // filtered strain is already in mij.
    for (int32_t i = 0; i < n; ++i) p[i] = sa[i] * sij[i];
    F.apply(*f[2], *f[1]);
    sub2(mij[c].x(), f[2]->x(), n);
  }
  const double* D = delta.x();
  // The squared width multiplies the finished difference, so it is never filtered itself.
  for (int c = 0; c < 6; ++c) {
    double* m = mij[c].x();
    for (int32_t i = 0; i < n; ++i) m[i] *= D[i] * D[i];
  }
  for (int k = 2; k >= 0; --k) vork_scratch_registry.relinquish_field_single(idx[k]);
}

// The running averages of L:M and M:M.
void compute_num_den_cpu(field_t& num, field_t& den, const std::array<field_t, 6>& lij,
                         const std::array<field_t, 6>& mij, double alpha, int32_t n) {
  const double *l11 = lij[0].x(), *l22 = lij[1].x(), *l33 = lij[2].x(), *l12 = lij[3].x(),
               *l13 = lij[4].x(), *l23 = lij[5].x();
  const double *m11 = mij[0].x(), *m22 = mij[1].x(), *m33 = mij[2].x(), *m12 = mij[3].x(),
               *m13 = mij[4].x(), *m23 = mij[5].x();
  double *nu = num.x(), *de = den.x();
  for (int32_t i = 0; i < n; ++i) {
    // Only one of each symmetric off-diagonal pair is stored, hence the factor 2 in both
    // contractions.
    const double a = l11[i] * m11[i] + l22[i] * m22[i] + l33[i] * m33[i] +
                     2.0 * (l12[i] * m12[i] + l13[i] * m13[i] + l23[i] * m23[i]);
    const double b = m11[i] * m11[i] + m22[i] * m22[i] + m33[i] * m33[i] +
                     2.0 * (m12[i] * m12[i] + m13[i] * m13[i] + m23[i] * m23[i]);
    // On steps other than the first, nine tenths of the old average stay: an old value of 2 and a
    // new product of 4 give 0.4 + 1.8 = 2.2.
    nu[i] = (1.0 - alpha) * a + alpha * nu[i];
    de[i] = (1.0 - alpha) * b + alpha * de[i];
  }
}

}  // namespace

void dynamic_smagorinsky_compute_cpu(int32_t tstep, coef_t& coef, field_t& nut,
                                     const field_t& delta, field_t& c_dyn,
                                     elementwise_filter_t& test_filter, std::array<field_t, 6>& mij,
                                     std::array<field_t, 6>& lij, field_t& num, field_t& den,
                                     const field_t& u, const field_t& v, const field_t& w) {
  const double alpha = tstep == 1 ? 1.0 : 0.9;
  const int32_t n = nut.size();
  int32_t idx[7];
  field_t* s[7];
  for (int k = 0; k < 7; ++k) s[k] = &vork_scratch_registry.request_field(idx[k], false);
  strain_rate_f(*s[0], *s[1], *s[2], *s[3], *s[4], *s[5], u, v, w, coef);
  const double* mult = coef.mult.data();
  // The derivatives are taken element by element, so shared points are summed and weighted to one
  // mean before the magnitude and the filters use them.
  for (int k = 0; k < 6; ++k) coef.gs_h->op_fld(*s[k], GS_OP_ADD);
  for (int k = 0; k < 6; ++k) col2(s[k]->x(), mult, n);
  double* sa = s[6]->x();
  {
    const double *s11 = s[0]->x(), *s22 = s[1]->x(), *s33 = s[2]->x(), *s12 = s[3]->x(),
                 *s13 = s[4]->x(), *s23 = s[5]->x();
    // This is the root of 2 S_ij S_ij, with 4 on the off-diagonals because each stands for two
    // entries; s12 = 0.5 alone gives 1.
    for (int32_t i = 0; i < n; ++i)
      sa[i] = std::sqrt(2.0 * (s11[i] * s11[i] + s22[i] * s22[i] + s33[i] * s33[i]) +
                        4.0 * (s12[i] * s12[i] + s13[i] * s13[i] + s23[i] * s23[i]));
  }
  compute_lij_cpu(lij, u, v, w, test_filter, n);
  compute_mij_cpu(mij, s, *s[6], test_filter, delta, n);
  compute_num_den_cpu(num, den, lij, mij, alpha, n);
  const double* D = delta.x();
  const double *nm = num.x(), *dn = den.x();
  double* C = c_dyn.x();
  double* nu = nut.x();
  for (int32_t i = 0; i < n; ++i) {
    // The half comes from the 2 in the model stress, 2 C M. den averages sums of squares, and
    // where it is zero, as in a flow without strain, the coefficient becomes zero instead of 0 /
    // 0.
    const double c = dn[i] > 0.0 ? 0.5 * nm[i] / dn[i] : 0.0;
    // Clipping keeps the viscosity from going negative: num = 2 and den = 4 give 0.25, num = -2
    // gives 0.
    C[i] = std::max(c, 0.0);
    nu[i] = sa[i] * (D[i] * D[i] * C[i]);
  }
  // num, den and c_dyn are not averaged across elements, so copies of a shared point can differ in
  // viscosity until this sum and the weighting below make them agree. nu points into nut, so col2
  // acts on the summed values.
  coef.gs_h->op_fld(nut, GS_OP_ADD);
  col2(nu, mult, n);
  for (int k = 6; k >= 0; --k) vork_scratch_registry.relinquish_field_single(idx[k]);
}

}  // namespace vork
