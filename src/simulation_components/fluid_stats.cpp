/*
 * Accumulates running means of velocity, pressure and their products, and turns them into derived
 * statistics. init binds each mean to the field it samples, which is the solution itself, a square
 * kept in a work field, or the shared stats_work. update must therefore fill stats_work and
 * average it before the next product overwrites it. The full set adds higher moments and gradient
 * terms, whose mass factor make_strong_grad removes from the stored means. post_process reads the
 * means and writes to the caller's lists.
 */
#include "simulation_components/fluid_stats.hpp"

#include "common/utils_error.hpp"
#include "field/field_math.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// Slots of stat_fields (the output order).
enum : int32_t {
  // The numbering carries meaning. The first 11 slots, 0 to 10, are the basic set, and kNames
  // follows the same order. The nine pressure-gradient slots and the six E slots must stay
  // consecutive and last, because update and make_strong_grad reach them by offset from PDUDX.
  P = 0, U, V, W, PP, UU, VV, WW, UV, UW, VW,
  UUU, VVV, WWW, UUV, UUW, UVV, UVW, VVW, UWW, VWW,
  UUUU, VVVV, WWWW, PPP, PPPP, PU, PV, PW,
  PDUDX, PDUDY, PDUDZ, PDVDX, PDVDY, PDVDZ, PDWDX, PDWDY, PDWDZ,
  E11, E22, E33, E12, E13, E23
};

constexpr const char* kNames[FLUID_STATS_FULL] = {
    "mean_p",     "mean_u",     "mean_v",     "mean_w",     "mean_pp",    "mean_uu",
    "mean_vv",    "mean_ww",    "mean_uv",    "mean_uw",    "mean_vw",    "mean_uuu",
    "mean_vvv",   "mean_www",   "mean_uuv",   "mean_uuw",   "mean_uvv",   "mean_uvw",
    "mean_vvw",   "mean_uww",   "mean_vww",   "mean_uuuu",  "mean_vvvv",  "mean_wwww",
    "mean_ppp",   "mean_pppp",  "mean_pu",    "mean_pv",    "mean_pw",    "mean_pdudx",
    "mean_pdudy", "mean_pdudz", "mean_pdvdx", "mean_pdvdy", "mean_pdvdz", "mean_pdwdx",
    "mean_pdwdy", "mean_pdwdz", "mean_e11",   "mean_e22",   "mean_e33",   "mean_e12",
    "mean_e13",   "mean_e23"};

// The basic means in the order they are registered.
constexpr int32_t kBasicOrder[FLUID_STATS_BASIC] = {U, V, W, P, UU, VV, WW, UV, UW, VW, PP};

}  // namespace

// The index is not checked; it must lie between 0 and FLUID_STATS_FULL - 1.
const char* fluid_stats_t::quantity_name(int32_t i) { return kNames[i]; }

void fluid_stats_t::init(coef_t& c, field_t& uu, field_t& vv, field_t& ww, field_t& pp,
                         std::optional<std::string_view> set,
                         std::optional<std::string_view> name) {
  // Allows a repeated init. It has to come before the pointers are set, since free clears them.
  free();
  coef = &c;
  u = &uu;
  v = &vv;
  w = &ww;
  p = &pp;
  const std::string prefix =
      stats_set_and_prefix(set, name, "fluid_stats/", FLUID_STATS_BASIC, FLUID_STATS_FULL,
                           n_stats, stat_set);
  dofmap_t& dof = *u->dof();
  stats_work.init_external_dof(dof, "stats");
  u_tmp.init_external_dof(dof, "u temp");
  v_tmp.init_external_dof(dof, "v temp");
  w_tmp.init_external_dof(dof, "w temp");
  p_tmp.init_external_dof(dof, "p temp");
  // Gives the field that a slot's mean averages. The squares have fields of their own because
  // update uses them again for the third and fourth moments; the remaining products share
  // stats_work.
  auto sampled = [&](int32_t slot) -> field_t& {
    switch (slot) {
      case P: return *p;
      case U: return *u;
      case V: return *v;
      case W: return *w;
      case PP: return p_tmp;
      case UU: return u_tmp;
      case VV: return v_tmp;
      case WW: return w_tmp;
      default: return stats_work;
    }
  };
  for (const int32_t slot : kBasicOrder) means[slot].init(sampled(slot), prefix + kNames[slot]);
  // The gradient work fields exist only in the full set, so code that touches them has to test
  // n_stats first.
  if (n_stats == FLUID_STATS_FULL) {
    field_t* g[9] = {&dudx, &dudy, &dudz, &dvdx, &dvdy, &dvdz, &dwdx, &dwdy, &dwdz};
    const char* gn[9] = {"dudx", "dudy", "dudz", "dvdx", "dvdy", "dvdz", "dwdx", "dwdy", "dwdz"};
    for (int k = 0; k < 9; ++k) g[k]->init_external_dof(dof, gn[k]);
    // These slots all sample stats_work, whatever quantity they stand for.
    for (int32_t slot = FLUID_STATS_BASIC; slot < FLUID_STATS_FULL; ++slot)
      means[slot].init(stats_work, prefix + kNames[slot]);
  }
  // The list follows the slot order and has n_stats items, so the basic set exposes just its first
  // slots.
  stat_fields.init(n_stats);
  for (int32_t i = 0; i < n_stats; ++i) stat_fields.assign_to_field(i, *means[i].mf);
}

void fluid_stats_t::free() {
  stats_work.free();
  u_tmp.free();
  v_tmp.free();
  w_tmp.free();
  p_tmp.free();
  for (mean_field_t& m : means) m.free();
  for (field_t* g : {&dudx, &dudy, &dudz, &dvdx, &dvdy, &dvdz, &dwdx, &dwdy, &dwdz}) g->free();
  u = v = w = p = nullptr;
  coef = nullptr;
  stat_fields.free();
}

void fluid_stats_t::update(double k) {
  const int32_t n = stats_work.size();
  double* sw = stats_work.x();
  const double *ux = u->x(), *vx = v->x(), *wx = w->x(), *px = p->x();
  double *uu = u_tmp.x(), *vv = v_tmp.x(), *ww = w_tmp.x(), *pp = p_tmp.x();
  // These four means sample the solution fields directly and need no work field.
  for (const int32_t s : {U, V, W, P}) update_mean(s, k);
  // The squares are computed before their means are updated, and must stay unchanged until the end
  // because the higher moments below are built from them.
  col3(uu, ux, ux, n);
  col3(vv, vx, vx, n);
  col3(ww, wx, wx, n);
  col3(pp, px, px, n);
  for (const int32_t s : {UU, VV, WW, PP}) update_mean(s, k);
  // stats_work = a*b, then the mean of slot s.
  auto product = [&](int32_t s, const double* a, const double* b) {
    col3(sw, a, b, n);
    update_mean(s, k);
  };
  product(UV, ux, vx);
  product(UW, ux, wx);
  // Has to remain the last product before the full set begins: stats_work still holds v*w, and the
  // triple product below is made from it.
  product(VW, vx, wx);
  if (n_stats == FLUID_STATS_BASIC) return;

  // Multiplies stats_work in place, which saves one product. Any call to product placed before
  // this line would destroy the v*w it starts from.
  col2(sw, ux, n);  // (v*w)*u
  update_mean(UVW, k);
  // Built from the stored squares: u*u*u is uu times u, and u to the fourth is uu times uu.
  product(UUU, uu, ux);
  product(VVV, vv, vx);
  product(WWW, ww, wx);
  product(UUV, uu, vx);
  product(UUW, uu, wx);
  product(UVV, vv, ux);
  product(VVW, vv, wx);
  product(UWW, ww, ux);
  product(VWW, ww, vx);
  product(UUUU, uu, uu);
  product(VVVV, vv, vv);
  product(WWWW, ww, ww);
  product(PPP, pp, px);
  product(PPPP, pp, pp);
  product(PU, px, ux);
  product(PV, px, vx);
  product(PW, px, wx);

  opgrad(dudx.x(), dudy.x(), dudz.x(), ux, *coef);
  opgrad(dvdx.x(), dvdy.x(), dvdz.x(), vx, *coef);
  opgrad(dwdx.x(), dwdy.x(), dwdz.x(), wx, *coef);
  const double* g[9] = {dudx.x(), dudy.x(), dudz.x(), dvdx.x(), dvdy.x(),
                        dvdz.x(), dwdx.x(), dwdy.x(), dwdz.x()};
  // Depends on g and the enum running in the same order: d = 4 takes g[4], dv/dy, into slot PDUDX
  // + 4, which is PDVDY.
  for (int32_t d = 0; d < 9; ++d) product(PDUDX + d, g[d], px);
  // Row a of the gradient dotted with row b, summed left to right.
  auto dissipation = [&](int32_t s, int a, int b) {
    col3(sw, g[3 * a], g[3 * b], n);
    addcol3(sw, g[3 * a + 1], g[3 * b + 1], n);
    addcol3(sw, g[3 * a + 2], g[3 * b + 2], n);
    update_mean(s, k);
  };
  dissipation(E11, 0, 0);
  dissipation(E22, 1, 1);
  dissipation(E33, 2, 2);
  dissipation(E12, 0, 1);
  dissipation(E13, 0, 2);
  dissipation(E23, 1, 2);
}

void fluid_stats_t::reset() {
  for (int32_t i = 0; i < n_stats; ++i) means[i].reset();
}

// Removes the factor B that opgrad leaves in each gradient. It works in place on the stored means,
// so every call applies the scaling again.
void fluid_stats_t::make_strong_grad() {
  if (n_stats == FLUID_STATS_BASIC) return;
  const int32_t n = static_cast<int32_t>(coef->B.size());
  const double* B = coef->B.data();
  double* m[15];
  // Covers the 15 slots from PDUDX to E23: the first nine hold one gradient factor each, the last
  // six hold two.
  for (int32_t s = 0; s < 15; ++s) m[s] = means[PDUDX + s].mf->x();
  for (int32_t i = 0; i < n; ++i) {
    double x = 1.0 / B[i];
    for (int32_t s = 0; s < 9; ++s) m[s][i] *= x;
    // Two gradient factors carry B twice. With B = 0.5 the pressure-gradient means are multiplied
    // by 2 and the E means by 4.
    x = x * x;
    for (int32_t s = 9; s < 15; ++s) m[s][i] *= x;
  }
}

void fluid_stats_t::post_process(field_list_t* mean, field_list_t* reynolds,
                                 field_list_t* pressure_flatness, field_list_t* pressure_skewness,
                                 field_list_t* skewness_tensor, field_list_t* mean_vel_grad,
                                 field_list_t* dissipation_tensor) {
  // Every list is checked before any is filled: a short list or a mean velocity gradient
  // without its work fields would reach fields that do not exist.
  auto short_list = [](const field_list_t* l, int32_t need) {
    // A null list means the caller does not want that quantity, so it is not an error.
    if (l == nullptr) return false;
    if (l->size() < need) return true;
    for (int32_t i = 0; i < need; ++i)
      if (l->get_by_index(i) == nullptr) return true;
    return false;
  };
  // The gradient of the mean velocity needs the work fields of the full set. The lists that only
  // lead to a warning are not checked, since nothing is written to them.
  if (short_list(mean, 4) || short_list(reynolds, 7) || short_list(mean_vel_grad, 9) ||
      (mean_vel_grad != nullptr && n_stats == FLUID_STATS_BASIC))
    vork_error("fluid_stats: post_process list too short or set basic");
  auto mx = [&](int32_t s) { return means[s].mf->x(); };
  if (mean != nullptr) {
    const int32_t n = mean->item_size(0);
    // The caller's list runs u, v, w, p, whereas the slots start with p.
    const int32_t src[4] = {U, V, W, P};
    for (int32_t i = 0; i < 4; ++i) copy(mean->x(i), mx(src[i]), n);
  }
  if (reynolds != nullptr) {
    const int32_t n = reynolds->item_size(0);
    const int32_t sq[7] = {PP, UU, VV, WW, UV, UW, VW};
    const int32_t a[7] = {P, U, V, W, U, U, V};
    const int32_t b[7] = {P, U, V, W, V, W, W};
    // Subtracts the product of the means from the mean of the product: a mean_uu of 5 with a
    // mean_u of 2 leaves 5 - 2 * 2 = 1. Entry 5 pairs mean_uw with mean_u and mean_w. The stored
    // means are not changed.
    for (int32_t i = 0; i < 7; ++i) {
      copy(reynolds->x(i), mx(sq[i]), n);
      subcol3(reynolds->x(i), mx(a[i]), mx(b[i]), n);
    }
  }
  if (pressure_skewness != nullptr)
    vork_warning("Presssure skewness stat not implemented in fluid_stats, process stats in "
                 "python instead");
  if (pressure_flatness != nullptr)
    vork_warning("Presssure flatness stat not implemented in fluid_stats, process stats in "
                 "python instead");
  if (skewness_tensor != nullptr)
    vork_warning("Skewness tensor stat not implemented in fluid_stats, process stats in python "
                 "instead");
  if (mean_vel_grad != nullptr) {
    // Overwrites the gradient work fields that update also uses. This does no harm, as update
    // computes them afresh before reading them.
    opgrad(dudx.x(), dudy.x(), dudz.x(), mx(U), *coef);
    opgrad(dvdx.x(), dvdy.x(), dvdz.x(), mx(V), *coef);
    opgrad(dwdx.x(), dwdy.x(), dwdz.x(), mx(W), *coef);
    const double* g[9] = {dudx.x(), dudy.x(), dudz.x(), dvdx.x(), dvdy.x(),
                          dvdz.x(), dwdx.x(), dwdy.x(), dwdz.x()};
    const int32_t n = mean_vel_grad->item_size(0);
    const double* B = coef->B.data();
    for (int32_t i = 0; i < n; ++i) {
      // Divides out the mass factor point by point, here in the caller's lists, so the result does
      // not depend on make_strong_grad.
      const double x = 1.0 / B[i];
      for (int32_t d = 0; d < 9; ++d) mean_vel_grad->x(d)[i] = g[d][i] * x;
    }
  }
  if (dissipation_tensor != nullptr)
    vork_warning("Dissipation tensor stat not implemented in fluid_stats, process stats in "
                 "python instead");
}

}  // namespace vork
