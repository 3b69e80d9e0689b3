/*
 * Builds the explicit right-hand-side parts of a multistep time scheme: extrapolated velocity,
 * extrapolated forcing, backward-difference lag terms, and a variant that adds a ready-made lag
 * contribution. Each public method runs one kernel per component, and those needing a work array
 * borrow it from the shared scratch registry and give it back before returning. The forcing kernel
 * rescales its array and saves the incoming values as history, so it must run before lag terms are
 * added to the same array.
 */
#include "fluid/bcknd/cpu/rhs_maker_cpu.hpp"

#include <array>

#include "field/field.hpp"
#include "field/field_series.hpp"
#include "registries/scratch_registry.hpp"

namespace vork {

// Every product below is grouped as in the scheme's formulas and rounded before it is added.

namespace {

// One component of the extrapolated velocity.
void sumab_component(double* out, const double* cur, const field_series_t& lags,
                     const double* ext, int32_t nab, int32_t n) {
  const double* l1 = lags.lf(0).x();
  // lags.lf(0) is the newest stored level and lf(1) the one before. With ext = (3, -3, 1) and
  // values 3, 2, 1 from new to old, the result is 9 - 6 + 1 = 4, the linear continuation.
  if (nab == 3) {
    const double* l2 = lags.lf(1).x();
    for (int32_t i = 0; i < n; ++i) out[i] = ext[0] * cur[i] + ext[1] * l1[i] + ext[2] * l2[i];
  } else {
    // Every nab other than 3 comes here, so a first-order start needs ext[1] = 0 for the lag to
    // drop out.
    for (int32_t i = 0; i < n; ++i) out[i] = ext[0] * cur[i] + ext[1] * l1[i];
  }
}

// One component of the explicit terms; t is a work array of n values.
void ext_component(double* t, double* lag1, double* lag2, double* rhs, double rho,
                   const double* ext, int32_t n) {
  // The lagged sum is saved first because the next loop overwrites both history arrays.
  for (int32_t i = 0; i < n; ++i) t[i] = lag2[i] * ext[2] + ext[1] * lag1[i];
  for (int32_t i = 0; i < n; ++i) {
    // lag2 must take the old lag1 before lag1 is replaced; the other order would put the new value
    // into both. The history receives rhs before rho and ext are applied to it.
    lag2[i] = lag1[i];
    lag1[i] = rhs[i];
  }
  // rhs still holds the current term. With ext = (3, -3, 1), rhs = 3, lag1 = 2, lag2 = 1 and rho =
  // 2, t = -5 and the result is 2 * (-5 + 9) = 8, while the history becomes lag1 = 3 and lag2 = 2.
  for (int32_t i = 0; i < n; ++i) rhs[i] = rho * (t[i] + ext[0] * rhs[i]);
}

// One velocity component of the backward-difference lag terms.
void bdf_component(double* t, double* rhs, const double* cur, const field_series_t& lags,
                   const double* B, const double* Blag, const double* Blaglag, double rho,
                   double dt, const double* bd, int32_t nbd, int32_t n) {
  // bd[0] is not read here, as it belongs to the unknown new level. cur is the newest known level
  // and takes the current mass B.
  for (int32_t i = 0; i < n; ++i) t[i] = (bd[1] * cur[i]) * B[i];
  for (int32_t ilag = 2; ilag <= nbd; ++ilag) {
    // Each older level is weighted with the mass matrix of its own time, which matters when the
    // mesh moves. An nbd above 3 adds nothing more.
    if (ilag == 2) {
      const double* l1 = lags.lf(0).x();
      for (int32_t i = 0; i < n; ++i) t[i] = t[i] + (bd[2] * l1[i]) * Blag[i];
    } else if (ilag == 3) {
      const double* l2 = lags.lf(1).x();
      for (int32_t i = 0; i < n; ++i) t[i] = t[i] + (bd[3] * l2[i]) * Blaglag[i];
    }
  }
  const double rho_dt = rho / dt;
  // Adds to what rhs already holds. With bd[1] = 2, bd[2] = -0.5, cur = 2, l1 = 1, unit masses,
  // rho = 1 and dt = 0.1, t = 3.5 and rhs grows by 35.
  for (int32_t i = 0; i < n; ++i) rhs[i] = rho_dt * t[i] + rhs[i];
}

// The caller's rhs += rho/dt phi.
void oifs_component(const double* phi, double* rhs, double rho, double dt, int32_t n) {
  // No mass matrix is applied, so phi has to arrive already weighted with it.
  const double rho_dt = rho / dt;
  for (int32_t i = 0; i < n; ++i) rhs[i] = rho_dt * phi[i] + rhs[i];
}

}  // namespace

void rhs_maker_sumab_cpu_t::compute_fluid(field_t& uu, field_t& vv, field_t& ww,
                                          const field_t& u, const field_t& v, const field_t& w,
                                          const field_series_t& uulag,
                                          const field_series_t& vvlag,
                                          const field_series_t& wwlag, const double* ext,
                                          int32_t nab) const {
  // The count comes from u, so the outputs and the lag fields must have at least as many points.
  const int32_t n = u.size();
  sumab_component(uu.x(), u.x(), uulag, ext, nab, n);
  sumab_component(vv.x(), v.x(), vvlag, ext, nab, n);
  sumab_component(ww.x(), w.x(), wwlag, ext, nab, n);
}

void rhs_maker_ext_cpu_t::compute_scalar(field_t& fs_lag, field_t& fs_laglag, double* fs,
                                         double rho, const double* ext, int32_t n) const {
  int32_t index = 0;
  // Leftover values in the work field do no harm: ext_component writes all n entries of t before
  // reading any.
  field_t& t = vork_scratch_registry.request_field(index, false);
  ext_component(t.x(), fs_lag.x(), fs_laglag.x(), fs, rho, ext, n);
  vork_scratch_registry.relinquish_field_single(index);
}

void rhs_maker_ext_cpu_t::compute_fluid(field_t& abx1, field_t& aby1, field_t& abz1,
                                        field_t& abx2, field_t& aby2, field_t& abz2,
                                        double* bfx, double* bfy, double* bfz, double rho,
                                        const double* ext, int32_t n) const {
  std::array<int32_t, 3> idx{};
  field_t& tx = vork_scratch_registry.request_field(idx[0], false);
  field_t& ty = vork_scratch_registry.request_field(idx[1], false);
  field_t& tz = vork_scratch_registry.request_field(idx[2], false);
  ext_component(tx.x(), abx1.x(), abx2.x(), bfx, rho, ext, n);
  ext_component(ty.x(), aby1.x(), aby2.x(), bfy, rho, ext, n);
  ext_component(tz.x(), abz1.x(), abz2.x(), bfz, rho, ext, n);
  // Returns the three slots by the indices the requests stored; tx, ty and tz must not be used
  // after this.
  vork_scratch_registry.relinquish_field_multiple(idx);
}

void rhs_maker_bdf_cpu_t::compute_scalar(const field_series_t& s_lag, double* fs,
                                         const field_t& s, const double* B, double rho,
                                         double dt, const double* bd, int32_t nbd,
                                         int32_t n) const {
  int32_t index = 0;
  field_t& tf = vork_scratch_registry.request_field(index, false);
  double* t = tf.x();
  const double* cur = s.x();
  for (int32_t i = 0; i < n; ++i) t[i] = (bd[1] * cur[i]) * B[i];
  // The coefficient sets hold four entries: no order beyond 3 has lag terms.
  for (int32_t ilag = 2; ilag <= nbd && ilag <= 3; ++ilag) {
    // ilag = 2 reads lf(0) and ilag = 3 reads lf(1). Unlike the velocity version, every level here
    // is weighted with the same B.
    const double c = bd[ilag];
    const double* l = s_lag.lf(ilag - 2).x();
    for (int32_t i = 0; i < n; ++i) t[i] = t[i] + (c * l[i]) * B[i];
  }
  const double rho_dt = rho / dt;
  for (int32_t i = 0; i < n; ++i) fs[i] = rho_dt * t[i] + fs[i];
  vork_scratch_registry.relinquish_field_single(index);
}

void rhs_maker_bdf_cpu_t::compute_fluid(const field_series_t& ulag, const field_series_t& vlag,
                                        const field_series_t& wlag, double* bfx, double* bfy,
                                        double* bfz, const field_t& u, const field_t& v,
                                        const field_t& w, const double* B, const double* Blag,
                                        const double* Blaglag, double rho, double dt,
                                        const double* bd, int32_t nbd, int32_t n) const {
  std::array<int32_t, 3> idx{};
  field_t& tx = vork_scratch_registry.request_field(idx[0], false);
  field_t& ty = vork_scratch_registry.request_field(idx[1], false);
  field_t& tz = vork_scratch_registry.request_field(idx[2], false);
  // The three calls share only coefficients and mass arrays, so each component's result is
  // independent of the others.
  bdf_component(tx.x(), bfx, u.x(), ulag, B, Blag, Blaglag, rho, dt, bd, nbd, n);
  bdf_component(ty.x(), bfy, v.x(), vlag, B, Blag, Blaglag, rho, dt, bd, nbd, n);
  bdf_component(tz.x(), bfz, w.x(), wlag, B, Blag, Blaglag, rho, dt, bd, nbd, n);
  vork_scratch_registry.relinquish_field_multiple(idx);
}

void rhs_maker_oifs_cpu_t::compute_fluid(const double* phi_x, const double* phi_y,
                                         const double* phi_z, double* bfx, double* bfy,
                                         double* bfz, double rho, double dt, int32_t n) const {
  oifs_component(phi_x, bfx, rho, dt, n);
  oifs_component(phi_y, bfy, rho, dt, n);
  oifs_component(phi_z, bfz, rho, dt, n);
}

void rhs_maker_oifs_cpu_t::compute_scalar(const double* phi_s, double* fs, double rho,
                                          double dt, int32_t n) const {
  // Uses the velocity kernel unchanged, so fs keeps its earlier content and gains rho / dt times
  // phi_s.
  oifs_component(phi_s, fs, rho, dt, n);
}

}  // namespace vork
