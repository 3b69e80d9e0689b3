/*
 * Builds the weighted sum of old levels, carried to the new time along the flow. A compute call
 * first sets the interpolation order, then shifts the convecting history and stores the current
 * velocity in it, and finally integrates. The integration reads that history at the sub-step times
 * and advances the outputs with convect_rk4. Both compute methods share this path and differ in
 * the number of fields carried. Series, time levels and coefficients are read through pointers at
 * each call, so their owners must outlive the term.
 */
#include "fluid/bcknd/advection/adv_oifs.hpp"

#include <cmath>

#include "common/utils_error.hpp"
#include "fluid/bcknd/advection/adv_dealias.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "mesh/mesh.hpp"
#include "time_schemes/time_scheme_controller.hpp"

namespace vork {

void adv_oifs_t::init(int32_t lx_fine, const coef_t& coef, double oifs_cfl, field_series_t& ulag_,
                      field_series_t& vlag_, field_series_t& wlag_,
                      const std::array<double, 10>& dtlag_, const std::array<double, 10>& tlag_,
                      const time_scheme_controller_t& time_coeffs_, field_series_t* slag_) {
  free();
  advection_require_3d(coef, "oifs");
  // The lower bound keeps the division by n_substeps valid: a target of 1.9 truncates 0.95 to 0
  // and is raised to 1, while 5.0 gives 2.
  n_substeps = std::max(1, static_cast<int32_t>(std::trunc(oifs_cfl / 2.0)));
  space_fine.init(GL, lx_fine, lx_fine, lx_fine);
  space_sol = coef.Xh;
  coef_sol = &coef;
  to_fine.init(space_fine, *space_sol);
  coef_fine.init_empty(space_fine, *coef.msh);
  dof_fine.init(*coef.msh, space_fine);
  for (field_t* f : {&cr, &cs, &ct}) f->init_external_dof(dof_fine);
  advection_map_metrics(coef_fine, coef, to_fine, space_fine);
  const std::size_t n_fine = static_cast<std::size_t>(dof_fine.size());
  u_fine.assign(n_fine, 0.0);
  v_fine.assign(n_fine, 0.0);
  w_fine.assign(n_fine, 0.0);
  for (field_t& f : work) f.init_external_dof(dof_fine);
  field_list_t* lists[3] = {&conv_k1, &conv_k23, &conv_k4};
  for (int l = 0; l < 3; ++l) {
    lists[l]->init(3);
    // The lists refer to the work fields, three directions per stage: conv_k1 takes work[0..2],
    // conv_k23 work[3..5] and conv_k4 work[6..8]. integrate relies on this layout when it fills
    // work.
    for (int i = 0; i < 3; ++i) lists[l]->assign_to_field(i, work[3 * l + i]);
  }
  // A starting order only; each compute call sets it again from the controller.
  conv_interp.init(1);
  ulag = &ulag_;
  vlag = &vlag_;
  wlag = &wlag_;
  tlag = tlag_.data();
  dtlag = dtlag_.data();
  time_coeffs = &time_coeffs_;
  cr_lag.init(cr, 3);
  cs_lag.init(cs, 3);
  ct_lag.init(ct, 3);
  for (int k = 0; k < 2; ++k) {
    // This needs the fine metrics, the interpolator, coef_sol and the fine arrays, so it has to
    // come after their set-up.
    convecting(ulag->lf(k), vlag->lf(k), wlag->lf(k));
    cr_lag.lf(k) = cr;
    cs_lag.lf(k) = cs;
    ct_lag.lf(k) = ct;
  }
  slag = slag_;
}

void adv_oifs_t::convecting(const field_t& u, const field_t& v, const field_t& w) {
  const int32_t nelv = coef_sol->msh->nelv;
  to_fine.map(u_fine.data(), u.x(), nelv, space_fine);
  to_fine.map(v_fine.data(), v.x(), nelv, space_fine);
  to_fine.map(w_fine.data(), w.x(), nelv, space_fine);
  set_convect_rst(cr, cs, ct, u_fine.data(), v_fine.data(), w_fine.data(), space_fine, coef_fine);
}

void adv_oifs_t::set_convecting_velocity(const field_t& vx, const field_t& vy, const field_t& vz) {
  // The shift must precede convecting, which overwrites cr, cs and ct with the new velocity.
  cr_lag.update();
  cs_lag.update();
  ct_lag.update();
  convecting(vx, vy, vz);
}

void adv_oifs_t::rebuild_history() {
  convecting(ulag->lf(1), vlag->lf(1), wlag->lf(1));
  cr_lag.lf(0) = cr;
  cs_lag.lf(0) = cs;
  ct_lag.lf(0) = ct;
  // Lag 0 is converted last so that cr, cs and ct end up holding it; the next
  // set_convecting_velocity then shifts it into the history.
  convecting(ulag->lf(0), vlag->lf(0), wlag->lf(0));
}

template <int N>
void adv_oifs_t::integrate(field_t* const (&out)[N], const field_t* const (&cur)[N],
                           field_series_t* const (&lags)[N], const coef_t& coef, const space_t& Xh,
                           int32_t n) {
  const int32_t nb = time_coeffs->bdf_order;
  const int32_t nelv = coef.msh->nelv;
  const int32_t n_fine = dof_fine.size();
  const double* B = coef.B.data();
  // Starts at the time of the oldest level in use. With order 2, tlag = {0.2, 0.1} and dtlag =
  // {0.1, 0.1}, tau runs from 0.1 to 0.2 with the older level alone, then to 0.3 with both.
  double tau = tlag[nb - 1];
  // Clearing comes before the levels are read, so an output must not share storage with an input
  // or a lag field.
  for (int c = 0; c < N; ++c) rzero(out[c]->x(), n);
  for (int32_t ilag = nb; ilag >= 1; --ilag) {
    const double b = time_coeffs->bdf(ilag);
    for (int c = 0; c < N; ++c) {
      // The current field is level 1 and is not in the lag series, so level 2 is lf(0) and level 3
      // is lf(1). Convection is linear in the carried field, so adding each level to the running
      // sum lets one integration carry them all.
      const double* lev = ilag == 1 ? cur[c]->x() : lags[c]->lf(ilag - 2).x();
      double* f = out[c]->x();
      for (int32_t i = 0; i < n; ++i) f[i] = f[i] + B[i] * (b * lev[i]);
    }
    const double dtau = dtlag[ilag - 1] / n_substeps;
    for (int32_t s = 0; s < n_substeps; ++s) {
      const double tau1 = tau + dtau / 2.0, tau2 = tau + dtau;
      const double at[3] = {tau, tau1, tau2};
      field_series_t* hist[3] = {&cr_lag, &cs_lag, &ct_lag};
      // Stage k has its own time: start, midpoint, end. The two middle Runge-Kutta stages share
      // the midpoint velocity, so three sets suffice. They are filled once per sub-step and reused
      // for each output. During the last level the times lie beyond tlag[0], so the velocity is
      // extrapolated.
      for (int k = 0; k < 3; ++k)
        for (int d = 0; d < 3; ++d)
          conv_interp.scalar(at[k], work[3 * k + d], *hist[d], tlag, n_fine);
      for (int c = 0; c < N; ++c)
        convect_rk4(*out[c], conv_k1, conv_k23, conv_k4, Xh, space_fine, coef, coef_fine, to_fine,
                    tau, dtau, n, nelv, n_fine);
      tau = tau2;
    }
  }
}

void adv_oifs_t::compute(const field_t& vx, const field_t& vy, const field_t& vz, field_t& fx,
                         field_t& fy, field_t& fz, const space_t& Xh, const coef_t& coef, int32_t n,
                         std::optional<double>) {
  const int32_t nb = time_coeffs->bdf_order;
  if (nb < 1 || nb > 3) vork_error("adv_oifs: the BDF order must be 1 to 3");
  // The order can differ between steps, so the interpolation is set to as many levels as the
  // formula uses.
  conv_interp.init(nb);
  set_convecting_velocity(vx, vy, vz);
  field_t* const out[3] = {&fx, &fy, &fz};
  const field_t* const cur[3] = {&vx, &vy, &vz};
  field_series_t* const lags[3] = {ulag, vlag, wlag};
  integrate(out, cur, lags, coef, Xh, n);
}

void adv_oifs_t::compute_scalar(const field_t& vx, const field_t& vy, const field_t& vz,
                                const field_t& s, field_t& fs, const space_t& Xh,
                                const coef_t& coef, int32_t n, std::optional<double>) {
  const int32_t nb = time_coeffs->bdf_order;
  // Checked before the history is shifted, so a refused call leaves it as it was.
  if (slag == nullptr) vork_error("adv_oifs: a scalar term needs the scalar's lag series");
  if (nb < 1 || nb > 3) vork_error("adv_oifs: the BDF order must be 1 to 3");
  conv_interp.init(nb);
  set_convecting_velocity(vx, vy, vz);
  field_t* const out[1] = {&fs};
  const field_t* const cur[1] = {&s};
  field_series_t* const lags[1] = {slag};
  integrate(out, cur, lags, coef, Xh, n);
}

void adv_oifs_t::compute_ale(const field_t&, const field_t&, const field_t&, const field_t&,
                             const field_t&, const field_t&, field_t&, field_t&, field_t&,
                             const space_t&, const coef_t&, int32_t, std::optional<double>) {}

// The fine metrics remain those mapped in init.
void adv_oifs_t::recompute_metrics(const coef_t&, bool) {}

// Runs at the start of init and from the destructor, so it must cope with an empty term. The
// fields go before dof_fine, the numbering they were set up on.
void adv_oifs_t::free() {
  coef_fine.free();
  coef_sol = nullptr;
  to_fine.free();
  space_fine.free();
  space_sol = nullptr;
  conv_interp.free();
  for (field_t* f : {&cr, &cs, &ct}) f->free();
  cr_lag.free();
  cs_lag.free();
  ct_lag.free();
  conv_k1.free();
  conv_k23.free();
  conv_k4.free();
  for (field_t& f : work) f.free();
  ulag = vlag = wlag = slag = nullptr;
  tlag = dtlag = nullptr;
  time_coeffs = nullptr;
  u_fine = {};
  v_fine = {};
  w_fine = {};
  dof_fine.free();
  n_substeps = 1;
}

}  // namespace vork
