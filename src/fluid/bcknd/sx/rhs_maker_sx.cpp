/*
 * Turns stored time levels into the explicit side of a time step: extrapolated velocities,
 * extrapolated forcing, and the terms of past solutions. The ext operations replace the forcing
 * array and scale it by rho, while the bdf and oifs operations add to what it holds, so on a
 * shared array ext has to run first, or the added terms would be extrapolated and scaled too. Each
 * ext call also moves its history on by one level, so a repeated call within a step would push out
 * a level still needed. The current level is weighted by ext[0] in the extrapolations but by bd[1]
 * in the bdf sums.
 */
#include "fluid/bcknd/sx/rhs_maker_sx.hpp"

#include <algorithm>

#include "field/field.hpp"
#include "field/field_series.hpp"
#include "fluid/fluid_scratch.hpp"

namespace vork {

// Every product is grouped as written and rounded before it is added.

namespace {

// The coefficient sets hold four entries and the lag series two levels: no order beyond 3
// has lag terms.
int32_t last_bdf_level(int32_t nbd) { return std::min(nbd, 3); }

}  // namespace

void rhs_maker_sumab_sx_t::compute_fluid(field_t& uu, field_t& vv, field_t& ww,
                                         const field_t& u, const field_t& v, const field_t& w,
                                         const field_series_t& uulag,
                                         const field_series_t& vvlag,
                                         const field_series_t& wwlag, const double* ext,
                                         int32_t nab) const {
  const int32_t n = u.size();
  double *ox = uu.x(), *oy = vv.x(), *oz = ww.x();
  const double *cx = u.x(), *cy = v.x(), *cz = w.x();
  // The first lag level is read at every order, so it must exist even when ext[1] is zero.
  const double *lx = uulag.lf(0).x(), *ly = vvlag.lf(0).x(), *lz = wwlag.lf(0).x();
  for (int32_t i = 0; i < n; ++i) {
    ox[i] = ext[0] * cx[i] + ext[1] * lx[i];
    oy[i] = ext[0] * cy[i] + ext[1] * ly[i];
    oz[i] = ext[0] * cz[i] + ext[1] * lz[i];
  }
  // The second lag level and ext[2] are read only for nab = 3. With ext = 3, -3, 1 and levels 2,
  // 1, 0.5 the first pass gives 3 and the second 3.5. The outputs must not share storage with the
  // second lag level, which the first pass would have overwritten.
  if (nab != 3) return;
  const double *mx = uulag.lf(1).x(), *my = vvlag.lf(1).x(), *mz = wwlag.lf(1).x();
  for (int32_t i = 0; i < n; ++i) {
    ox[i] = ox[i] + ext[2] * mx[i];
    oy[i] = oy[i] + ext[2] * my[i];
    oz[i] = oz[i] + ext[2] * mz[i];
  }
}

void rhs_maker_ext_sx_t::compute_scalar(field_t& fs_lag, field_t& fs_laglag, double* fs,
                                        double rho, const double* ext, int32_t n) const {
  const scratch_fields<1> s;
  double* t = s.x(0);
  double *l1 = fs_lag.x(), *l2 = fs_laglag.x();
  // The history is combined before the next loop overwrites it. No order is passed in, so both lag
  // levels are always read and a level that should not count needs a zero coefficient.
  for (int32_t i = 0; i < n; ++i) t[i] = ext[1] * l1[i] + ext[2] * l2[i];
  for (int32_t i = 0; i < n; ++i) {
    // The older level must take its value before the newer one is replaced; the other way round
    // both would hold the new forcing.
    l2[i] = l1[i];
    l1[i] = fs[i];
  }
  // With ext = 2, -1, 0, fs = 5, a previous level of 3 and rho = 2 this gives 2 * (10 - 3) = 14,
  // while fs_lag keeps the unscaled 5.
  for (int32_t i = 0; i < n; ++i) fs[i] = rho * (ext[0] * fs[i] + t[i]);
}

void rhs_maker_ext_sx_t::compute_fluid(field_t& abx1, field_t& aby1, field_t& abz1,
                                       field_t& abx2, field_t& aby2, field_t& abz2, double* bfx,
                                       double* bfy, double* bfz, double rho, const double* ext,
                                       int32_t n) const {
  const scratch_fields<3> s;
  double *tx = s.x(0), *ty = s.x(1), *tz = s.x(2);
  double *x1 = abx1.x(), *y1 = aby1.x(), *z1 = abz1.x();
  double *x2 = abx2.x(), *y2 = aby2.x(), *z2 = abz2.x();
  // The sums over both old levels have to be finished for all three components before the shift
  // below destroys the second level.
  for (int32_t i = 0; i < n; ++i) {
    tx[i] = ext[1] * x1[i] + ext[2] * x2[i];
    ty[i] = ext[1] * y1[i] + ext[2] * y2[i];
    tz[i] = ext[1] * z1[i] + ext[2] * z2[i];
  }
  // The newest level keeps the explicit terms as they arrived, before scaling.
  for (int32_t i = 0; i < n; ++i) {
    x2[i] = x1[i];
    x1[i] = bfx[i];
    y2[i] = y1[i];
    y1[i] = bfy[i];
    z2[i] = z1[i];
    z1[i] = bfz[i];
  }
  // The shift only read bfx, bfy and bfz, so they still hold the incoming forcing. Since the
  // stored levels are unscaled, rho is applied once to the whole sum, and a later call uses its
  // own rho for the old levels too.
  for (int32_t i = 0; i < n; ++i) {
    bfx[i] = rho * (ext[0] * bfx[i] + tx[i]);
    bfy[i] = rho * (ext[0] * bfy[i] + ty[i]);
    bfz[i] = rho * (ext[0] * bfz[i] + tz[i]);
  }
}

void rhs_maker_bdf_sx_t::compute_scalar(const field_series_t& s_lag, double* fs,
                                        const field_t& s, const double* B, double rho,
                                        double dt, const double* bd, int32_t nbd,
                                        int32_t n) const {
  const scratch_fields<2> w;
  double *ta = w.x(0), *tb = w.x(1);
  const double* cur = s.x();
  // Starts the sum with the current solution; bd[0] is not used in this operation.
  for (int32_t i = 0; i < n; ++i) tb[i] = bd[1] * (cur[i] * B[i]);
  // Coefficient k goes with lag level k - 2, so k = 2 reads lf(0) and k = 3 reads lf(1). For nbd =
  // 1 the loop is skipped and no lag field is touched; nbd = 4 still ends at k = 3.
  for (int32_t k = 2; k <= last_bdf_level(nbd); ++k) {
    const double* l = s_lag.lf(k - 2).x();
    for (int32_t i = 0; i < n; ++i) ta[i] = bd[k] * (l[i] * B[i]);
    for (int32_t i = 0; i < n; ++i) tb[i] = tb[i] + ta[i];
  }
  const double rho_dt = rho / dt;
  // With bd[1] = 2, bd[2] = -0.5, a current value of 3, a lagged value of 2 and B = 1, tb is 6 - 1
  // = 5; for rho / dt = 100, fs grows by 500.
  for (int32_t i = 0; i < n; ++i) fs[i] = fs[i] + rho_dt * tb[i];
}

void rhs_maker_bdf_sx_t::compute_fluid(const field_series_t& ulag, const field_series_t& vlag,
                                       const field_series_t& wlag, double* bfx, double* bfy,
                                       double* bfz, const field_t& u, const field_t& v,
                                       const field_t& w, const double* B, const double*,
                                       const double*, double rho, double dt, const double* bd,
                                       int32_t nbd, int32_t n) const {
  // Each component needs two work fields, one for the product of the level at hand and one for the
  // running sum.
  const scratch_fields<6> s;
  double *tax = s.x(0), *tay = s.x(1), *taz = s.x(2);
  double *tbx = s.x(3), *tby = s.x(4), *tbz = s.x(5);
  const double *ux = u.x(), *uy = v.x(), *uz = w.x();
  for (int32_t i = 0; i < n; ++i) {
    tbx[i] = bd[1] * (ux[i] * B[i]);
    tby[i] = bd[1] * (uy[i] * B[i]);
    tbz[i] = bd[1] * (uz[i] * B[i]);
  }
  for (int32_t k = 2; k <= last_bdf_level(nbd); ++k) {
    const double *lx = ulag.lf(k - 2).x(), *ly = vlag.lf(k - 2).x(), *lz = wlag.lf(k - 2).x();
    for (int32_t i = 0; i < n; ++i) {
      tax[i] = bd[k] * (lx[i] * B[i]);
      tay[i] = bd[k] * (ly[i] * B[i]);
      taz[i] = bd[k] * (lz[i] * B[i]);
    }
    for (int32_t i = 0; i < n; ++i) {
      tbx[i] = tbx[i] + tax[i];
      tby[i] = tby[i] + tay[i];
      tbz[i] = tbz[i] + taz[i];
    }
  }
  // The quotient is rounded once and reused at all points; computing rho * tb / dt instead could
  // change the last digits.
  const double rho_dt = rho / dt;
  for (int32_t i = 0; i < n; ++i) {
    bfx[i] = bfx[i] + rho_dt * tbx[i];
    bfy[i] = bfy[i] + rho_dt * tby[i];
    bfz[i] = bfz[i] + rho_dt * tbz[i];
  }
}

// Adds phi with no mass matrix and no scheme coefficient, so both must already be contained in the
// phi arrays.
void rhs_maker_oifs_sx_t::compute_fluid(const double* phi_x, const double* phi_y,
                                        const double* phi_z, double* bfx, double* bfy,
                                        double* bfz, double rho, double dt, int32_t n) const {
  const double rho_dt = rho / dt;
  for (int32_t i = 0; i < n; ++i) {
    bfx[i] = bfx[i] + rho_dt * phi_x[i];
    bfy[i] = bfy[i] + rho_dt * phi_y[i];
    bfz[i] = bfz[i] + rho_dt * phi_z[i];
  }
}

void rhs_maker_oifs_sx_t::compute_scalar(const double* phi_s, double* fs, double rho, double dt,
                                         int32_t n) const {
  const double rho_dt = rho / dt;
  for (int32_t i = 0; i < n; ++i) fs[i] = fs[i] + rho_dt * phi_s[i];
}

}  // namespace vork
