#include "lpt/bcknd/cpu/lpt_wall_collision_cpu.hpp"

#include <algorithm>

#include "common/particles.hpp"
#include "math/vector.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

constexpr double EPS = 2.220446049250313e-16;
constexpr double TOL = 1e-8;
constexpr double MOST_NEGATIVE = -1.7976931348623157e308;

// In-facet indices of the reference point: the middle point, or the one just before it.
struct mid_t {
  int32_t i, j, k;
};

mid_t mid_of(int32_t lx, int32_t ly, int32_t lz) {
  return {std::max(0, (lx - 1) / 2), std::max(0, (ly - 1) / 2), std::max(0, (lz - 1) / 2)};
}

lpt_vec3 unit(const lpt_vec3& nrm, double len) {
  return {nrm[0] / len, nrm[1] / len, nrm[2] / len};
}

lpt_vec3 diff(const lpt_vec3& a, const lpt_vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// A wall facet's plane with its unit normal formed once: the same quotients every helper
// below forms on each call, so the results are the same to the last bit.
struct plane_t {
  lpt_vec3 c, nh;
  bool ok;  // the normal is longer than the epsilon
};

void reflect_unit(double& vx, double& vy, double& vz, const lpt_vec3& nh) {
  const double vn = vx * nh[0] + vy * nh[1] + vz * nh[2];
  vx = vx - 2.0 * vn * nh[0];
  vy = vy - 2.0 * vn * nh[1];
  vz = vz - 2.0 * vn * nh[2];
}

}  // namespace

lpt_vec3 wall_facet_center(const double* xc, const double* yc, const double* zc, int32_t lx,
                           int32_t ly, int32_t lz, int32_t e, int32_t f) {
  const mid_t m = mid_of(lx, ly, lz);
  int32_t i = m.i, j = m.j, k = m.k;
  switch (f) {
    case 0:
      i = 0;
      break;
    case 1:
      i = lx - 1;
      break;
    case 2:
      j = 0;
      break;
    case 3:
      j = ly - 1;
      break;
    case 4:
      k = 0;
      break;
    case 5:
      k = lz - 1;
      break;
    default:
      return {0.0, 0.0, 0.0};
  }
  const int64_t idx = i + static_cast<int64_t>(lx) *
                              (j + static_cast<int64_t>(ly) * (k + static_cast<int64_t>(lz) * e));
  return {xc[idx], yc[idx], zc[idx]};
}

lpt_vec3 wall_facet_normal(const coef_t& coef, int32_t lx, int32_t ly, int32_t lz, int32_t e,
                           int32_t f) {
  if (f < 0 || f > 5) return {0.0, 0.0, 0.0};
  const mid_t m = mid_of(lx, ly, lz);
  // The index across the facet is passed as 0: the normal is looked up by the other two.
  if (f < 2) return coef.get_normal(0, m.j, m.k, e, f);
  if (f < 4) return coef.get_normal(m.i, 0, m.k, e, f);
  return coef.get_normal(m.i, m.j, 0, e, f);
}

double signed_plane_distance(const lpt_vec3& p, const lpt_vec3& c, const lpt_vec3& nrm) {
  const double len = lpt_norm3(nrm);
  if (len <= EPS) return MOST_NEGATIVE;
  return lpt_dot3(unit(nrm, len), diff(p, c));
}

void reflect_position(lpt_vec3& p, const lpt_vec3& c, const lpt_vec3& nrm, double r) {
  const double len = lpt_norm3(nrm);
  if (len <= EPS) return;
  const lpt_vec3 nh = unit(nrm, len);
  const double pen = lpt_dot3(nh, diff(p, c)) + r;
  if (pen <= 0.0) return;
  for (int d = 0; d < 3; ++d) p[d] = p[d] - 2.0 * pen * nh[d];
}

void reflect_vector(lpt_vec3& vec, const lpt_vec3& nrm) {
  const double len = lpt_norm3(nrm);
  if (len <= EPS) return;
  reflect_unit(vec[0], vec[1], vec[2], unit(nrm, len));
}

void reflect_vector_components(double& vx, double& vy, double& vz, const lpt_vec3& nrm) {
  lpt_vec3 v{vx, vy, vz};
  reflect_vector(v, nrm);
  vx = v[0];
  vy = v[1];
  vz = v[2];
}

namespace {

plane_t plane_of(const double* xc, const double* yc, const double* zc, int32_t lx, int32_t ly,
                 int32_t lz, const coef_t& coef, int32_t e, int32_t f) {
  const lpt_vec3 nrm = wall_facet_normal(coef, lx, ly, lz, e, f);
  const double len = lpt_norm3(nrm);
  if (len <= EPS) return {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, false};
  return {wall_facet_center(xc, yc, zc, lx, ly, lz, e, f), unit(nrm, len), true};
}

// The hit test on a plane with a normal (steps 4 to 6 of wall_facet_is_hit).
bool plane_is_hit(const plane_t& pl, const lpt_vec3& p_old, const lpt_vec3& p_new, double r) {
  const double d_old = lpt_dot3(pl.nh, diff(p_old, pl.c));
  const double d_new = lpt_dot3(pl.nh, diff(p_new, pl.c));
  if (!(r + d_new > TOL)) return false;  // the surface stays inside the wall plane
  return d_new > d_old + TOL;            // and it moved outward during the step
}

}  // namespace

bool wall_facet_is_hit(const std::vector<uint8_t>& wall_facet_mask, const double* xc,
                       const double* yc, const double* zc, int32_t lx, int32_t ly, int32_t lz,
                       const coef_t& coef, const lpt_vec3& p_old, const lpt_vec3& p_new, double r,
                       int32_t e, int32_t f, int32_t gdim) {
  const int32_t nf = 2 * gdim;
  if (f < 0 || f >= nf) return false;
  if (wall_facet_mask[static_cast<std::size_t>(f) + static_cast<std::size_t>(nf) * e] == 0)
    return false;
  const plane_t pl = plane_of(xc, yc, zc, lx, ly, lz, coef, e, f);
  return pl.ok && plane_is_hit(pl, p_old, p_new, r);
}

void lpt_handle_elastic_wall_collisions_cpu(const mesh_t& msh, const dofmap_t& dof,
                                            const coef_t& coef,
                                            const std::vector<uint8_t>& wall_facet_mask,
                                            const int32_t* el_list, const vector_t& x_start,
                                            const vector_t& y_start, const vector_t& z_start,
                                            particles_t& p, vector_t& u_start, vector_t& v_start,
                                            vector_t& w_start, int32_t nlag, int32_t n) {
  const int32_t lx = dof.Xh->lx, ly = dof.Xh->ly, lz = dof.Xh->lz;
  const int32_t gdim = msh.gdim, nf = 2 * gdim;
  const double* xc = dof.x.data();
  const double* yc = dof.y.data();
  const double* zc = dof.z.data();
  // The triples a hit reverses, in order.
  struct triple_t {
    double *a, *b, *c;
  };
  triple_t reflected[7];
  int32_t nref = 0;
  reflected[nref++] = {p.u.x(), p.v.x(), p.w.x()};
  reflected[nref++] = {u_start.x(), v_start.x(), w_start.x()};
  reflected[nref++] = {p.ax.x(), p.ay.x(), p.az.x()};
  if (nlag >= 1) {
    reflected[nref++] = {p.dx_lag1.x(), p.dy_lag1.x(), p.dz_lag1.x()};
    reflected[nref++] = {p.ax_lag1.x(), p.ay_lag1.x(), p.az_lag1.x()};
  }
  if (nlag >= 2) {
    reflected[nref++] = {p.dx_lag2.x(), p.dy_lag2.x(), p.dz_lag2.x()};
    reflected[nref++] = {p.ax_lag2.x(), p.ay_lag2.x(), p.az_lag2.x()};
  }
  double* x = p.x.x();
  double* y = p.y.x();
  double* z = p.z.x();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t e = el_list[i];
    if (e < 0 || e >= msh.nelv) continue;
    const double r = 0.5 * p.d.x()[i];
    const lpt_vec3 p_old{x_start.x()[i], y_start.x()[i], z_start.x()[i]};
    const lpt_vec3 p_new{x[i], y[i], z[i]};
    // Every hit is decided before anything of this particle changes.
    plane_t hits[6];
    int32_t nhit = 0;
    for (int32_t f = 0; f < nf; ++f) {
      // Unmarked facets cost only the look-up.
      if (wall_facet_mask[static_cast<std::size_t>(f) + static_cast<std::size_t>(nf) * e] == 0)
        continue;
      const plane_t pl = plane_of(xc, yc, zc, lx, ly, lz, coef, e, f);
      if (pl.ok && plane_is_hit(pl, p_old, p_new, r)) hits[nhit++] = pl;
    }
    for (int32_t h = 0; h < nhit; ++h) {
      const plane_t& pl = hits[h];
      // Mirrored at the plane when it still penetrates it, as reflect_position does.
      const double pen = lpt_dot3(pl.nh, diff({x[i], y[i], z[i]}, pl.c)) + r;
      if (pen > 0.0) {
        x[i] = x[i] - 2.0 * pen * pl.nh[0];
        y[i] = y[i] - 2.0 * pen * pl.nh[1];
        z[i] = z[i] - 2.0 * pen * pl.nh[2];
      }
      // The vectors turn at every facet hit, also when an earlier facet's mirror already
      // brought the particle back inside this one.
      for (int32_t t = 0; t < nref; ++t)
        reflect_unit(reflected[t].a[i], reflected[t].b[i], reflected[t].c[i], pl.nh);
    }
  }
}

}  // namespace vork
