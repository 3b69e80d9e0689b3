// The generators of the geometric factors: coordinate derivatives and cofactors, the stiffness
// factors, the mass matrix, and the facet areas and normals. Every point-wise formula is
// evaluated step by step in the order written (products rounded before they are added); the
// results are compared bit for bit by the tests.
#include <cmath>
#include <vector>

#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "math/mxm.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

// Turns the nodal coordinates of the elements into the geometric factors held in coef_t, reading
// the space, mesh and dofmap it points to. The first generator fills the coordinate derivatives,
// the Jacobian, its inverse and the metric cofactors, so it has to run before the other three.
// Those three do not read each other's results: the stiffness factors come from cofactors and
// jacinv, the mass matrix from jac, and the facet data straight from the coordinate derivatives.
// Results go into arrays that must already have their full size.
void coef_generate_dxyzdrst(coef_t& c) {
  const space_t& Xh = *c.Xh;
  const int32_t lx = Xh.lx, ly = Xh.ly, lz = Xh.lz, nelv = c.msh->nelv;
  const int32_t np = lx * ly * lz;
  const int32_t n = np * nelv;
  const double* x = c.dof->x.data();
  const double* y = c.dof->y.data();
  const double* z = c.dof->z.data();
  const bool three_d = c.msh->gdim == 3;

  // The element blocks and slabs are views of the point arrays, handed to mxm as they are.
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t o = static_cast<int64_t>(np) * e;
    // The r index runs fastest, so one product with the element seen as an lx by ly*lz matrix
    // differentiates all its r lines at once.
    mxm(Xh.deriv_x.data(), lx, x + o, lx, c.dxdr.data() + o, ly * lz);
    mxm(Xh.deriv_x.data(), lx, y + o, lx, c.dydr.data() + o, ly * lz);
    mxm(Xh.deriv_x.data(), lx, z + o, lx, c.dzdr.data() + o, ly * lz);
    for (int32_t k = 0; k < lz; ++k) {
      const int64_t s = o + static_cast<int64_t>(lx) * ly * k;
      // The s index lies between r and t, so there is no single matrix view for it: each r-s slab
      // is multiplied from the right by the transposed derivative matrix.
      mxm(x + s, lx, Xh.deriv_y_t.data(), ly, c.dxds.data() + s, ly);
      mxm(y + s, lx, Xh.deriv_y_t.data(), ly, c.dyds.data() + s, ly);
      mxm(z + s, lx, Xh.deriv_y_t.data(), ly, c.dzds.data() + s, ly);
    }
    if (three_d) {
      // With r and s folded into one row index, t is the column index and a single product covers
      // the element.
      mxm(x + o, lx * ly, Xh.deriv_z_t.data(), lz, c.dxdt.data() + o, lz);
      mxm(y + o, lx * ly, Xh.deriv_z_t.data(), lz, c.dydt.data() + o, lz);
      mxm(z + o, lx * ly, Xh.deriv_z_t.data(), lz, c.dzdt.data() + o, lz);
    } else {
      // In 2-D the t direction is taken as the unit z vector, which lets the cross products for
      // the facets work unchanged.
      rzero(c.dxdt.data() + o, lx * ly);
      rzero(c.dydt.data() + o, lx * ly);
      rone(c.dzdt.data() + o, lx * ly);
    }
  }

  if (!three_d) {
    // The two calls below accumulate into jac, so it must start from zero; the result is x_r y_s -
    // x_s y_r.
    rzero(c.jac.data(), n);
    addcol3(c.jac.data(), c.dxdr.data(), c.dyds.data(), n);
    subcol3(c.jac.data(), c.dxds.data(), c.dydr.data(), n);
    // These are the 3-D cofactors with x_t = (0, 0, 1) put in: y_s, -x_s, -y_r and x_r, not
    // divided by the Jacobian.
    copy(c.drdx.data(), c.dyds.data(), n);
    copy(c.drdy.data(), c.dxds.data(), n);
    chsign(c.drdy.data(), n);
    copy(c.dsdx.data(), c.dydr.data(), n);
    chsign(c.dsdx.data(), n);
    copy(c.dsdy.data(), c.dxdr.data(), n);
    rzero(c.drdz.data(), n);
    rzero(c.dsdz.data(), n);
    rzero(c.dtdx.data(), n);
    rzero(c.dtdy.data(), n);
    rone(c.dtdz.data(), n);
  } else {
    const double *xr = c.dxdr.data(), *yr = c.dydr.data(), *zr = c.dzdr.data();
    const double *xs = c.dxds.data(), *ys = c.dyds.data(), *zs = c.dzds.data();
    const double *xt = c.dxdt.data(), *yt = c.dydt.data(), *zt = c.dzdt.data();
    double* jac = c.jac.data();
    // The determinant of the 3 x 3 matrix of coordinate derivatives, three positive and three
    // negative triple products. Regrouping the terms can change the last bits.
    for (int32_t i = 0; i < n; ++i) {
      double j = 0.0;
      j = j + xr[i] * ys[i] * zt[i];
      j = j + xt[i] * yr[i] * zs[i];
      j = j + xs[i] * yt[i] * zr[i];
      j = j - xr[i] * yt[i] * zs[i];
      j = j - xs[i] * yr[i] * zt[i];
      j = j - xt[i] * ys[i] * zr[i];
      jac[i] = j;
    }
    double *rx = c.drdx.data(), *ry = c.drdy.data(), *rz = c.drdz.data();
    double *sx = c.dsdx.data(), *sy = c.dsdy.data(), *sz = c.dsdz.data();
    double *tx = c.dtdx.data(), *ty = c.dtdy.data(), *tz = c.dtdz.data();
    // The r, s and t rows are x_s x x_t, x_t x x_r and x_r x x_s. They are left undivided, so drdx
    // holds jac times the true derivative. For x = 2r, y = 3s, z = 4t, jac is 24 and drdx is 3 * 4
    // = 12, while the true dr/dx is 12 / 24 = 1/2.
    for (int32_t i = 0; i < n; ++i) {
      rx[i] = ys[i] * zt[i] - yt[i] * zs[i];
      ry[i] = xt[i] * zs[i] - xs[i] * zt[i];
      rz[i] = xs[i] * yt[i] - xt[i] * ys[i];
    }
    for (int32_t i = 0; i < n; ++i) {
      sx[i] = yt[i] * zr[i] - yr[i] * zt[i];
      sy[i] = xr[i] * zt[i] - xt[i] * zr[i];
      sz[i] = xt[i] * yr[i] - xr[i] * yt[i];
    }
    for (int32_t i = 0; i < n; ++i) {
      tx[i] = yr[i] * zs[i] - ys[i] * zr[i];
      ty[i] = xs[i] * zr[i] - xr[i] * zs[i];
      tz[i] = xr[i] * ys[i] - xs[i] * yr[i];
    }
  }
  invers2(c.jacinv.data(), c.jac.data(), n);
}

// Each factor is a dot product of two cofactor rows times jacinv and the quadrature weight. Both
// rows carry a factor jac, so one multiplication by jacinv leaves the single jac the integral
// needs. With jac 24 and drdx 12 as the only r entry, G11 is 144 / 24 = 6 = 24 * (1/2)^2, before
// the weight.
void coef_generate_geo(coef_t& c) {
  const int32_t np = c.Xh->lx * c.Xh->ly * c.Xh->lz;
  const int32_t nelv = c.msh->nelv;
  const int32_t n = np * nelv;
  const double* w3 = c.Xh->weight3.data();
  const double* ji = c.jacinv.data();
  const double *rx = c.drdx.data(), *ry = c.drdy.data(), *rz = c.drdz.data();
  const double *sx = c.dsdx.data(), *sy = c.dsdy.data(), *sz = c.dsdz.data();
  const double *tx = c.dtdx.data(), *ty = c.dtdy.data(), *tz = c.dtdz.data();
  double *g11 = c.G11.data(), *g22 = c.G22.data(), *g33 = c.G33.data();
  double *g12 = c.G12.data(), *g13 = c.G13.data(), *g23 = c.G23.data();

  if (c.msh->gdim == 2) {
    for (int32_t i = 0; i < n; ++i) {
      g11[i] = rx[i] * rx[i] + ry[i] * ry[i];
      g22[i] = sx[i] * sx[i] + sy[i] * sy[i];
      g12[i] = rx[i] * sx[i] + ry[i] * sy[i];
    }
    col2(g11, ji, n);
    col2(g22, ji, n);
    col2(g12, ji, n);
    // The factors that involve t are cleared, so no old values remain in them.
    rzero(g33, n);
    rzero(g13, n);
    rzero(g23, n);
    for (int32_t e = 0; e < nelv; ++e) {
      const int64_t o = static_cast<int64_t>(np) * e;
      // w3 holds the weights of one element only and is reused for each, whereas jacinv has an
      // entry for every point of the mesh.
      col2(g11 + o, w3, np);
      col2(g22 + o, w3, np);
      col2(g12 + o, w3, np);
    }
    return;
  }

  for (int32_t i = 0; i < n; ++i) {
    g11[i] = (rx[i] * rx[i] + ry[i] * ry[i]) + rz[i] * rz[i];
    g22[i] = (sx[i] * sx[i] + sy[i] * sy[i]) + sz[i] * sz[i];
    g33[i] = (tx[i] * tx[i] + ty[i] * ty[i]) + tz[i] * tz[i];
  }
  col2(g11, ji, n);
  col2(g22, ji, n);
  col2(g33, ji, n);
  for (int32_t i = 0; i < n; ++i) {
    g12[i] = (rx[i] * sx[i] + ry[i] * sy[i]) + rz[i] * sz[i];
    g13[i] = (rx[i] * tx[i] + ry[i] * ty[i]) + rz[i] * tz[i];
    g23[i] = (sx[i] * tx[i] + sy[i] * ty[i]) + sz[i] * tz[i];
  }
  col2(g12, ji, n);
  col2(g13, ji, n);
  col2(g23, ji, n);
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t o = static_cast<int64_t>(np) * e;
    col2(g11 + o, w3, np);
    col2(g22 + o, w3, np);
    col2(g12 + o, w3, np);
    col2(g33 + o, w3, np);
    col2(g13 + o, w3, np);
    col2(g23 + o, w3, np);
  }
}

void coef_generate_mass(coef_t& c) {
  const int32_t np = c.Xh->lx * c.Xh->ly * c.Xh->lz;
  const int32_t nelv = c.msh->nelv;
  const int32_t n = np * nelv;
  const double* w3 = c.Xh->weight3.data();
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t o = static_cast<int64_t>(np) * e;
    for (int32_t p = 0; p < np; ++p) {
      // B stays element-local; only the copy in Binv is assembled.
      c.B[o + p] = w3[p] * c.jac[o + p];
      c.Binv[o + p] = c.B[o + p];
    }
  }
  // Shared points must be summed before inverting, since the inverse of a sum is not the sum of
  // inverses. Local values 0.2 and 0.3 at one shared point give 1 / 0.5 = 2 in both copies.
  c.gs_h->op_r4(c.Binv.data(), n, GS_OP_ADD);
  invcol1(c.Binv.data(), n);
  // Summing the unassembled B counts each element's share once; assembled values would count
  // shared points repeatedly.
  c.volume = glsum(c.B.data(), n);
}

void coef_generate_area_and_normal(coef_t& c) {
  const space_t& Xh = *c.Xh;
  const int32_t lx = Xh.lx, ly = Xh.ly, lz = Xh.lz, nelv = c.msh->nelv;
  const int32_t n = c.dof->size();
  const double *xr = c.dxdr.data(), *yr = c.dydr.data(), *zr = c.dzdr.data();
  const double *xs = c.dxds.data(), *ys = c.dyds.data(), *zs = c.dzds.data();
  const double *xt = c.dxdt.data(), *yt = c.dydt.data(), *zt = c.dzdt.data();
  const double *wx = Xh.weight_x.data(), *wy = Xh.weight_y.data(), *wz = Xh.weight_z.data();
  double *area = c.area.data(), *nx = c.nx.data(), *ny = c.ny.data(), *nz = c.nz.data();

  // Scratch for one cross product at a time: each call of cross overwrites all four, so the facets
  // that use a product must be stored before the next call.
  std::vector<double> a(n), b(n), cc(n), dot(n);

  // u x v and its squared length at every point, from the component arrays of u and v.
  auto cross = [&](const double* ux, const double* uy, const double* uz, const double* vx,
                   const double* vy, const double* vz) {
    for (int32_t i = 0; i < n; ++i) {
      a[i] = uy[i] * vz[i] - uz[i] * vy[i];
      b[i] = uz[i] * vx[i] - ux[i] * vz[i];
      cc[i] = ux[i] * vy[i] - uy[i] * vx[i];
      dot[i] = a[i] * a[i] + b[i] * b[i] + cc[i] * cc[i];
    }
  };
  auto pt = [&](int32_t i, int32_t j, int32_t k, int32_t e) {
    return i + static_cast<int64_t>(lx) * (j + static_cast<int64_t>(ly) * (k + static_cast<int64_t>(lz) * e));
  };
  auto fc = [&](int32_t p, int32_t q, int32_t f, int32_t e) {
    // Facet arrays are laid out as lx by ly by 6 per element, whichever two directions span the
    // facet.
    return p + static_cast<int64_t>(lx) * (q + static_cast<int64_t>(ly) * (f + 6 * static_cast<int64_t>(e)));
  };
  // Facet position fp takes area w*|s| and the surface vector sign*(a, b, c) of point ps.
  auto put = [&](int64_t fp, int64_t ps, double w, double sign) {
    // The length of the cross product is the surface stretch at the point, so the area is taken
    // here, before the normals are scaled to unit length.
    area[fp] = std::sqrt(dot[ps]) * w;
    if (sign < 0) {
      nx[fp] = -a[ps];
      ny[fp] = -b[ps];
      nz[fp] = -cc[ps];
    } else {
      nx[fp] = a[ps];
      ny[fp] = b[ps];
      nz[fp] = cc[ps];
    }
  };

  // Facets 0 and 1 (r = -1, +1): x_s x x_t.
  cross(xs, ys, zs, xt, yt, zt);
  for (int32_t e = 0; e < nelv; ++e)
    for (int32_t k = 0; k < lz; ++k)
      for (int32_t j = 0; j < ly; ++j) {
        const double w = wy[j] * wz[k];
        // For a positive Jacobian x_s x x_t points towards +r, hence outward at the last r point
        // and inward at the first, where it is negated.
        put(fc(j, k, 0, e), pt(0, j, k, e), w, -1.0);
        put(fc(j, k, 1, e), pt(lx - 1, j, k, e), w, 1.0);
      }

  // Facets 2 and 3 (s = -1, +1): x_r x x_t.
  cross(xr, yr, zr, xt, yt, zt);
  for (int32_t e = 0; e < nelv; ++e)
    for (int32_t k = 0; k < lz; ++k)
      for (int32_t i = 0; i < lx; ++i) {
        const double w = wx[i] * wz[k];
        // The signs swap here because x_r x x_t points towards -s: with unit axes, (1, 0, 0) x (0,
        // 0, 1) = (0, -1, 0).
        put(fc(i, k, 2, e), pt(i, 0, k, e), w, 1.0);
        put(fc(i, k, 3, e), pt(i, ly - 1, k, e), w, -1.0);
      }

  // Facets 4 and 5 (t = -1, +1): x_r x x_s.
  cross(xr, yr, zr, xs, ys, zs);
  for (int32_t e = 0; e < nelv; ++e)
    for (int32_t j = 0; j < ly; ++j)
      for (int32_t i = 0; i < lx; ++i) {
        const double w = wx[i] * wy[j];
        // x_r x x_s points towards +t, so the signs are again those of the r facets. With lz = 1
        // both facets read the same slab.
        put(fc(i, j, 4, e), pt(i, j, 0, e), w, -1.0);
        put(fc(i, j, 5, e), pt(i, j, lz - 1, e), w, 1.0);
      }

  // Unit normals; vectors no longer than 2^-52 (degenerate facets) stay as they are.
  const int64_t nf = static_cast<int64_t>(lx) * ly * 6 * nelv;
  for (int64_t i = 0; i < nf; ++i) {
    const double len = std::sqrt(nx[i] * nx[i] + ny[i] * ny[i] + nz[i] * nz[i]);
    // The threshold also keeps a zero vector from becoming 0 / 0, which would put NaN into the
    // normals.
    if (len > 2.220446049250313e-16) {
      nx[i] = nx[i] / len;
      ny[i] = ny[i] / len;
      nz[i] = nz[i] / len;
    }
  }
}

}  // namespace vork
