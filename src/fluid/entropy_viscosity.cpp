/*
 * Computes an artificial viscosity from how far S departs from its transport law. compute() first
 * fills entropy_residual, then turns it into reg_coeff by scaling, capping, taking element maxima
 * and averaging shared points. init() has to come before entropy_viscosity_set_fields, because it
 * begins with free(), which clears the attached references and the lag levels. The residual reads
 * S as the newest level beside the three in S_lag, so update_lag() belongs after compute() and
 * before S is overwritten with the next state.
 */
#include "fluid/entropy_viscosity.hpp"

#include <array>
#include <cmath>

#include "common/time_state.hpp"
#include "field/field_math.hpp"
#include "fluid/bcknd/cpu/entropy_viscosity_cpu.hpp"
#include "fluid/fluid_scratch.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "time_schemes/bdf_time_scheme.hpp"

namespace vork {

namespace {

// a = |b + a|.
void entropy_viscosity_abs_add_cpu(double* a, const double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = std::fabs(b[i] + a[i]);
}

// (a1, a2, a3) = c (b1, b2, b3).
void entropy_viscosity_col3_vector_cpu(double* a1, double* a2, double* a3, const double* b1,
                                       const double* b2, const double* b3, const double* c,
                                       int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    a1[i] = c[i] * b1[i];
    a2[i] = c[i] * b2[i];
    a3[i] = c[i] * b3[i];
  }
}

}  // namespace

void entropy_viscosity_t::init(json_file& json, coef_t& c, dofmap_t& d, field_t& r) {
  free();
  init_base(json, c, d, r);
  json_get_or_default_double(json, "c_avisc_low", c_avisc_low, 1.0);
  json_get_or_default_double(json, "c_avisc_entropy", c_avisc_entropy, 1.0);
  entropy_residual.init_external_dof(d, "entropy_residual");
}

void entropy_viscosity_t::free() {
  free_base();
  entropy_residual.free();
  S_lag.free();
  // These point to fields owned elsewhere, so they are only unset, not released.
  S = u = v = w = h = max_wave_speed = nullptr;
  msh = nullptr;
  Xh = nullptr;
  gs = nullptr;
}

void entropy_viscosity_set_fields(entropy_viscosity_t& ev, field_t& S, field_t& u, field_t& v,
                                  field_t& w, field_t& h, field_t& max_wave_speed,
                                  mesh_t& msh, space_t& Xh, gs_t& gs) {
  ax_helm_check_space(Xh, "entropy_viscosity_set_fields");
  ev.S = &S;
  ev.u = &u;
  ev.v = &v;
  ev.w = &w;
  ev.h = &h;
  ev.max_wave_speed = &max_wave_speed;
  ev.msh = &msh;
  ev.Xh = &Xh;
  ev.gs = &gs;
  // Three levels match the third-order difference in compute_residual, which reads lf(0) to lf(2).
  ev.S_lag.init(S, 3);
}

void entropy_viscosity_t::compute(const time_state_t& time, int32_t tstep, double dt) {
  compute_residual(tstep, dt, time.dtlag.data());
  compute_viscosity(tstep);
}

void entropy_viscosity_t::update_lag() { S_lag.update(); }

double entropy_viscosity_t::low_order(int32_t i) const {
  return (c_avisc_low * h->x()[i]) * max_wave_speed->x()[i];
}

void entropy_viscosity_t::compute_residual(int32_t tstep, double dt, const double* dt_hist) {
  // The lag levels start at zero, and three updates are needed before all of them hold real
  // states. compute_viscosity uses the same limit, so it does not read a residual that was skipped
  // here.
  if (tstep <= 3) return;
  const int32_t n = dof->size();
  double* R = entropy_residual.x();
  rzero(R, n);

  std::array<double, 4> c{};
  std::array<double, time_state_t::n_lags> dts{};
  for (int32_t i = 0; i < time_state_t::n_lags; ++i) dts[i] = dt_hist[i];
  // For equal steps the third-order coefficients are 11/6, 3, -3/2 and 1/3. With the last three
  // subtracted, a constant S gives 11/6 - 3 + 3/2 - 1/3 = 0.
  bdf_time_scheme_compute_coeffs(c.data(), dts.data(), 3);
  entropy_viscosity_compute_residual_cpu(R, S->x(), S_lag.lf(0).x(), S_lag.lf(1).x(),
                                         S_lag.lf(2).x(), c.data(), dt, n);

  // The entropy flux divergence, element by element: copies of a shared point may differ.
  const scratch_fields<4> f;
  entropy_viscosity_col3_vector_cpu(f.x(0), f.x(1), f.x(2), u->x(), v->x(), w->x(), S->x(),
                                    n);
  div_r4(f.x(3), f.x(0), f.x(1), f.x(2), *coef);
  // The absolute value is taken after the sum, so the two parts can cancel: a time derivative of
  // -2 and a divergence of 2 leave 0.
  entropy_viscosity_abs_add_cpu(R, f.x(3), n);
}

void entropy_viscosity_t::compute_viscosity(int32_t tstep) {
  const int32_t n = dof->size();
  double* nu = reg_coeff->x();
  if (tstep <= 3) {
    rzero(nu, n);
    return;
  }

  double norm;
  {
    // The spread of S about its plain point mean (every element copy counted).
    const scratch_fields<1> t;
    field_t& T = t[0];
    field_rone(T, n);
    // The sum of the ones is the global point count. T is then reused for the deviations: values
    // 1, 2 and 6 have mean 3, deviations 2, 1 and 3, and norm 3.
    const double mean = field_glsum(*S, n) / field_glsum(T, n);
    field_copy(T, *S, n);
    field_cadd(T, -mean, n);
    absval(T.x(), n);
    norm = glmax(T.x(), n);
  }
  // A constant S has spread 0, and the floor keeps the division by norm finite.
  if (norm < 1e-12) norm = 1e-12;  // a NaN norm stays

  entropy_viscosity_compute_viscosity_cpu(nu, entropy_residual.x(), h->x(), c_avisc_entropy,
                                          norm, n);
  // The cap works point by point and comes before the element maximum, so a point can end above
  // its own low-order value: capped values 0.2 and 0.5 in one element both become 0.5.
  entropy_viscosity_clamp_to_low_order_cpu(nu, h->x(), max_wave_speed->x(), c_avisc_low, n);
  apply_element_max();
  smooth_viscosity();
}

void entropy_viscosity_t::apply_element_max() {
  entropy_viscosity_apply_element_max_cpu(reg_coeff->x(), Xh->lx, msh->nelv);
}

void entropy_viscosity_t::smooth_viscosity() {
  const int32_t n = dof->size();
  const scratch_fields<2> s;
  field_t& A = s[0];
  field_t& M = s[1];
  // A becomes the sum over the copies of a point and M their number. Neighbouring elements with 3
  // and 5 give 8 / 2 = 4 on their common face.
  field_copy(A, *reg_coeff, n);
  gs->op_fld(A, GS_OP_ADD);
  field_rone(M, n);
  gs->op_fld(M, GS_OP_ADD);
  entropy_viscosity_smooth_divide_cpu(reg_coeff->x(), A.x(), M.x(), n);
}

}  // namespace vork
