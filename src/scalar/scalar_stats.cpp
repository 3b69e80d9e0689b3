/*
 * Accumulates weighted running means of products of a scalar with velocity, pressure and
 * gradients. init binds the flow fields and ties each mean to the field it samples; most share one
 * scratch field, so update must fill that field and advance the matching mean before the next
 * product overwrites it. The basic set stops after the first five means. The gradient means are
 * readable as pointwise values only after make_strong_grad, which is followed by a reset before
 * sampling resumes.
 */
#include "scalar/scalar_stats.hpp"

#include "common/utils_error.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// Slots of stat_fields (the output and registration order).
enum : int32_t {
  // The numbering must match kNames entry by entry. Gradient groups take three consecutive slots
  // for x, y, z, so PDSDX is 17, SDUDX 29, ESS 38 and EWS 41; update computes slots from these
  // bases.
  S = 0, US, VS, WS, SS, SSS, SSSS, USS, VSS, WSS, UUS, VVS, WWS, UVS, UWS, VWS, PS,
  PDSDX, UDSDX = PDSDX + 3, VDSDX = PDSDX + 6, WDSDX = PDSDX + 9,
  SDUDX = PDSDX + 12, ESS = PDSDX + 21, EUS, EVS, EWS
};

constexpr const char* kNames[SCALAR_STATS_FULL] = {
    "mean_s", "us",    "vs",    "ws",    "ss",    "sss",   "ssss",  "uss",   "vss",
    "wss",    "uus",   "vvs",   "wws",   "uvs",   "uws",   "vws",   "ps",    "pdsdx",
    "pdsdy",  "pdsdz", "udsdx", "udsdy", "udsdz", "vdsdx", "vdsdy", "vdsdz", "wdsdx",
    "wdsdy",  "wdsdz", "sdudx", "sdudy", "sdudz", "sdvdx", "sdvdy", "sdvdz", "sdwdx",
    "sdwdy",  "sdwdz", "ess",   "eus",   "evs",   "ews"};

}  // namespace

// i must lie in 0 to 41; it is not checked.
const char* scalar_stats_t::quantity_name(int32_t i) { return kNames[i]; }

void scalar_stats_t::init(coef_t& c, field_t& ss, field_t& uu, field_t& vv, field_t& ww,
                          field_t& pp, std::optional<std::string_view> set,
                          std::optional<std::string_view> name) {
  free();
  coef = &c;
  s = &ss;
  u = &uu;
  v = &vv;
  w = &ww;
  p = &pp;
  // This call also sets n_stats and stat_set, which the code below depends on.
  const std::string prefix =
      stats_set_and_prefix(set, name, "scalar_stats/", SCALAR_STATS_BASIC, SCALAR_STATS_FULL,
                           n_stats, stat_set);
  dofmap_t& dof = *u->dof();
  stats_work.init_external_dof(dof, "stats");
  ss_tmp.init_external_dof(dof, "ss temp");
  // Averages s directly, so this mean needs no product.
  means[S].init(*s, prefix + kNames[S]);
  for (const int32_t slot : {US, VS, WS}) means[slot].init(stats_work, prefix + kNames[slot]);
  // s*s has its own field because it serves again as a factor in the higher moments, after
  // stats_work has been overwritten.
  means[SS].init(ss_tmp, prefix + kNames[SS]);
  if (n_stats == SCALAR_STATS_FULL) {
    uiuj_tmp.init_external_dof(dof, "uiuj temp");
    field_t* g[12] = {&dsdx, &dsdy, &dsdz, &dudx, &dudy, &dudz,
                      &dvdx, &dvdy, &dvdz, &dwdx, &dwdy, &dwdz};
    const char* gn[12] = {"dsdx", "dsdy", "dsdz", "dudx", "dudy", "dudz",
                          "dvdx", "dvdy", "dvdz", "dwdx", "dwdy", "dwdz"};
    for (int k = 0; k < 12; ++k) g[k]->init_external_dof(dof, gn[k]);
    for (int32_t slot = SCALAR_STATS_BASIC; slot < SCALAR_STATS_FULL; ++slot)
      means[slot].init(stats_work, prefix + kNames[slot]);
  }
  stat_fields.init(n_stats);
  for (int32_t i = 0; i < n_stats; ++i) stat_fields.assign_to_field(i, *means[i].mf);
}

void scalar_stats_t::free() {
  stats_work.free();
  ss_tmp.free();
  uiuj_tmp.free();
  for (mean_field_t& m : means) m.free();
  for (field_t* g : {&dsdx, &dsdy, &dsdz, &dudx, &dudy, &dudz, &dvdx, &dvdy, &dvdz, &dwdx,
                     &dwdy, &dwdz})
    g->free();
  s = u = v = w = p = nullptr;
  coef = nullptr;
  stat_fields.free();
}

void scalar_stats_t::update(double k) {
  const int32_t n = stats_work.size();
  double* sw = stats_work.x();
  double* sq = ss_tmp.x();
  const double *sx = s->x(), *ux = u->x(), *vx = v->x(), *wx = w->x(), *px = p->x();
  // stats_work = a*b, then the mean of slot m.
  auto product = [&](int32_t m, const double* a, const double* b) {
    // Only for means tied to stats_work; S and SS sample other fields.
    col3(sw, a, b, n);
    means[m].update(k);
  };
  means[S].update(k);
  product(US, ux, sx);
  product(VS, vx, sx);
  product(WS, wx, sx);
  col3(sq, sx, sx, n);
  means[SS].update(k);
  if (n_stats == SCALAR_STATS_BASIC) return;

  product(SSS, sq, sx);
  product(SSSS, sq, sq);
  product(USS, ux, sq);
  product(VSS, vx, sq);
  product(WSS, wx, sq);
  double* uiuj = uiuj_tmp.x();
  const double* pairs[6][2] = {{ux, ux}, {vx, vx}, {wx, wx}, {ux, vx}, {ux, wx}, {vx, wx}};
  // The pairs follow the slot order from UUS: q = 4 multiplies u*w by s into slot 14, UWS.
  for (int32_t q = 0; q < 6; ++q) {
    col3(uiuj, pairs[q][0], pairs[q][1], n);
    product(UUS + q, uiuj, sx);
  }
  product(PS, px, sx);

  // Taken once per sample and shared by all the gradient products below.
  opgrad(dsdx.x(), dsdy.x(), dsdz.x(), sx, *coef);
  opgrad(dudx.x(), dudy.x(), dudz.x(), ux, *coef);
  opgrad(dvdx.x(), dvdy.x(), dvdz.x(), vx, *coef);
  opgrad(dwdx.x(), dwdy.x(), dwdz.x(), wx, *coef);
  const double* gs[3] = {dsdx.x(), dsdy.x(), dsdz.x()};
  const double* gv[3][3] = {{dudx.x(), dudy.x(), dudz.x()},
                            {dvdx.x(), dvdy.x(), dvdz.x()},
                            {dwdx.x(), dwdy.x(), dwdz.x()}};
  const double* by[4] = {px, ux, vx, wx};
  // For example q = 2, d = 1 averages v times ds/dy in slot 17 + 6 + 1 = 24, "vdsdy".
  for (int32_t q = 0; q < 4; ++q)
    for (int32_t d = 0; d < 3; ++d) product(PDSDX + 3 * q + d, gs[d], by[q]);
  // Here c picks the velocity component and d the direction: c = 1, d = 2 gives slot 29 + 3 + 2 =
  // 34, "sdvdz".
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t d = 0; d < 3; ++d) product(SDUDX + 3 * c + d, gv[c][d], sx);
  // a . b over the three directions, summed left to right.
  auto dot = [&](int32_t m, const double* const* a, const double* const* b) {
    // col3 overwrites the previous product; the two addcol3 calls then add to it, so it has to
    // come first.
    col3(sw, a[0], b[0], n);
    addcol3(sw, a[1], b[1], n);
    addcol3(sw, a[2], b[2], n);
    means[m].update(k);
  };
  // Both factors are mass-weighted gradients, which is why these four means carry B squared.
  dot(ESS, gs, gs);
  for (int32_t c = 0; c < 3; ++c) dot(EUS + c, gv[c], gs);
}

void scalar_stats_t::reset() {
  for (int32_t i = 0; i < n_stats; ++i) means[i].reset();
}

void scalar_stats_t::make_strong_grad() {
  // The basic set has no gradient means, and their slots were not set up by init.
  if (n_stats == SCALAR_STATS_BASIC) return;
  const int32_t n = static_cast<int32_t>(coef->B.size());
  const double* B = coef->B.data();
  constexpr int32_t nm = SCALAR_STATS_FULL - PDSDX;  // 25 gradient means
  double* m[nm];
  for (int32_t q = 0; q < nm; ++q) m[q] = means[PDSDX + q].mf->x();
  for (int32_t i = 0; i < n; ++i) {
    double x = 1.0 / B[i];
    // Slots 17 to 37 hold one gradient factor, hence one division by B. With B = 0.5 they are
    // multiplied by 2, and the last four by 4. Each call divides again, so call it once per
    // averaging period.
    for (int32_t q = 0; q < ESS - PDSDX; ++q) m[q][i] *= x;
    x = x * x;
    for (int32_t q = ESS - PDSDX; q < nm; ++q) m[q][i] *= x;
  }
}

}  // namespace vork
