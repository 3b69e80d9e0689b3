/*
 * Evaluates the convective term with a finer quadrature, one element at a time: fields are
 * interpolated to the fine space, multiplied there and brought back through the same interpolator.
 * init must run first, because it builds the fine space, then the interpolator and metrics that
 * rest on it, and sizes the work block the three compute methods share. Those methods update
 * right-hand sides in place, so a repeated call applies the term again.
 */
#include "fluid/bcknd/advection/adv_dealias.hpp"

#include <algorithm>
#include <string>

#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "mesh/mesh.hpp"

namespace vork {

void advection_map_metrics(coef_t& fine, const coef_t& sol, const interpolator_t& to_fine,
                           const space_t& space_fine) {
  const int32_t nelv = sol.msh->nelv;
  const aligned_vector<double>* src[9] = {&sol.drdx, &sol.dsdx, &sol.dtdx, &sol.drdy, &sol.dsdy,
                                          &sol.dtdy, &sol.drdz, &sol.dsdz, &sol.dtdz};
  // The two tables pair up by index, so a reordering in one must be matched in the other: k = 3
  // maps sol.drdy into fine.drdy.
  aligned_vector<double>* dst[9] = {&fine.drdx, &fine.dsdx, &fine.dtdx, &fine.drdy, &fine.dsdy,
                                    &fine.dtdy, &fine.drdz, &fine.dsdz, &fine.dtdz};
  for (int k = 0; k < 9; ++k) to_fine.map(dst[k]->data(), src[k]->data(), nelv, space_fine);
}

// The point count in the third direction is tested besides the mesh dimension, since the terms
// interpolate in three directions.
void advection_require_3d(const coef_t& coef, const char* what) {
  if (coef.msh->gdim != 3 || coef.Xh->lz == 1)
    vork_error(std::string("The advection term of \"") + what +
               "\": true needs a three-dimensional mesh");
}

void adv_dealias_t::init(int32_t lx_fine, const coef_t& coef) {
  free();
  advection_require_3d(coef, "dealias");
  space_fine.init(GL, lx_fine, lx_fine, lx_fine);
  space_sol = coef.Xh;
  coef_sol = &coef;
  to_fine.init(space_fine, *space_sol);
  coef_fine.init_empty(space_fine, *coef.msh);
  advection_map_metrics(coef_fine, coef, to_fine, space_fine);
  m_ = space_fine.lxyz;
  p_ = space_sol->lxyz;
  // A slot must hold either a fine or a solution element, hence the larger size: 12 fine and 8
  // solution points per direction give max(1728, 512) = 1728 doubles. compute_ale uses all 14
  // slots, compute 12 and compute_scalar 9.
  work_.assign(static_cast<std::size_t>(14) * std::max(m_, p_), 0.0);
}

void adv_dealias_t::compute(const field_t& vx, const field_t& vy, const field_t& vz, field_t& fx,
                            field_t& fy, field_t& fz, const space_t&, const coef_t& coef, int32_t,
                            std::optional<double>) {
  double *tx = work(0), *ty = work(1), *tz = work(2);
  double *gx = work(3), *gy = work(4), *gz = work(5);
  double* h[3] = {work(6), work(7), work(8)};
  double* q[3] = {work(9), work(10), work(11)};
  const double* t[3] = {tx, ty, tz};
  field_t* f[3] = {&fx, &fy, &fz};
  const int32_t m = m_, p = p_;
  for (int32_t e = 0; e < coef.msh->nelv; ++e) {
    const std::size_t off = static_cast<std::size_t>(e) * p;
    to_fine.map(tx, vx.x() + off, 1, space_fine);
    to_fine.map(ty, vy.x() + off, 1, space_fine);
    to_fine.map(tz, vz.x() + off, 1, space_fine);
    for (int c = 0; c < 3; ++c) {
      // The range e, e keeps the gradient to this element, as the buffers hold just one. It comes
      // out mass-weighted, so h needs no further mass factor.
      opgrad(gx, gy, gz, t[c], coef_fine, e, e);
      for (int32_t i = 0; i < m; ++i) h[c][i] = tx[i] * gx[i] + ty[i] * gy[i] + tz[i] * gz[i];
    }
    for (int c = 0; c < 3; ++c) to_fine.map(q[c], h[c], 1, *space_sol);
    for (int c = 0; c < 3; ++c) sub2(f[c]->x() + off, q[c], p);
  }
}

void adv_dealias_t::compute_scalar(const field_t& vx, const field_t& vy, const field_t& vz,
                                   const field_t& s, field_t& fs, const space_t&,
                                   const coef_t& coef, int32_t, std::optional<double>) {
  double *tx = work(0), *ty = work(1), *tz = work(2), *ts = work(3);
  double *gx = work(4), *gy = work(5), *gz = work(6), *h = work(7), *q = work(8);
  const int32_t m = m_, p = p_;
  for (int32_t e = 0; e < coef.msh->nelv; ++e) {
    const std::size_t off = static_cast<std::size_t>(e) * p;
    to_fine.map(tx, vx.x() + off, 1, space_fine);
    to_fine.map(ty, vy.x() + off, 1, space_fine);
    to_fine.map(tz, vz.x() + off, 1, space_fine);
    // The scalar goes to the fine points too, so that its gradient and the velocity are multiplied
    // at the same places.
    to_fine.map(ts, s.x() + off, 1, space_fine);
    opgrad(gx, gy, gz, ts, coef_fine, e, e);
    for (int32_t i = 0; i < m; ++i) h[i] = tx[i] * gx[i] + ty[i] * gy[i] + tz[i] * gz[i];
    to_fine.map(q, h, 1, *space_sol);
    sub2(fs.x() + off, q, p);
  }
}

void adv_dealias_t::compute_ale(const field_t& vx, const field_t& vy, const field_t& vz,
                                const field_t& wx, const field_t& wy, const field_t& wz,
                                field_t& fx, field_t& fy, field_t& fz, const space_t&,
                                const coef_t& coef, int32_t, std::optional<double>) {
  double* t[3] = {work(0), work(1), work(2)};
  double* o[3] = {work(3), work(4), work(5)};
  double *a = work(6), *r = work(7), *g[3] = {work(8), work(9), work(10)};
  double* q[3] = {work(11), work(12), work(13)};
  const field_t* v[3] = {&vx, &vy, &vz};
  const field_t* w[3] = {&wx, &wy, &wz};
  field_t* f[3] = {&fx, &fy, &fz};
  const int32_t m = m_, p = p_;
  for (int32_t e = 0; e < coef.msh->nelv; ++e) {
    const std::size_t off = static_cast<std::size_t>(e) * p;
    for (int c = 0; c < 3; ++c) to_fine.map(t[c], v[c]->x() + off, 1, space_fine);
    for (int c = 0; c < 3; ++c) to_fine.map(o[c], w[c]->x() + off, 1, space_fine);
    for (int c = 0; c < 3; ++c) {
      rzero(a, m);
      // The divergence of t_c o, one direction at a time.
      for (int d = 0; d < 3; ++d) {
        // opgrad yields three derivatives of r, but just the one along d belongs to the
        // divergence. For c = 0, a gathers d/dx(tx ox) + d/dy(tx oy) + d/dz(tx oz).
        col3(r, t[c], o[d], m);
        opgrad(g[0], g[1], g[2], r, coef_fine, e, e);
        add2(a, g[d], m);
      }
      to_fine.map(q[c], a, 1, *space_sol);
    }
    for (int c = 0; c < 3; ++c) add2(f[c]->x() + off, q[c], p);
  }
}

void adv_dealias_t::recompute_metrics(const coef_t& coef, bool moving) {
  // The fine space and the interpolator rest on point counts, not on the geometry, so they are
  // kept and only the metrics are mapped again.
  if (moving) advection_map_metrics(coef_fine, coef, to_fine, space_fine);
}

void adv_dealias_t::free() {
  coef_fine.free();
  to_fine.free();
  space_fine.free();
  space_sol = nullptr;
  coef_sol = nullptr;
  work_ = {};
  m_ = p_ = 0;
}

}  // namespace vork
