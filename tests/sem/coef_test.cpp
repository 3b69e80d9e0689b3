/*
 * Checks the geometric factors that coef_t derives from a mapped element mesh: metric derivatives,
 * Jacobian, G factors, mass, facet areas and normals, lagged mass, mapping compression and cyclic
 * rotations. A test typically fills the mesh of a coef_chain, calls build with the point count per
 * direction, may bend the coordinates with map, and then passes ch.gs to init_all. That order
 * matters, because the factors are computed from the coordinates held in ch.dof at that moment.
 * The coef keeps the addresses of the chain's dofmap, space, mesh and gather-scatter, so the chain
 * has to outlive its use. Expected values come from simple maps and are compared within a
 * tolerance, or repeat the library's arithmetic in the same order and are compared exactly.
 */
#include "sem/coef.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/cyclic_sector.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using vork::test::box_mesh;
using vork::test::box_mesh_2d;
using vork::test::box_options;
using vork::test::coef_chain;
using vork::test::cyclic_sector;
using vork::test::ref_map_t;

namespace {

using vec = vork::aligned_vector<double>;
using xyz = std::array<double, 3>;

// A smooth map that moves every point, different in every element.
xyz wavy(double r, double s, double t, int32_t e) {
  // The element number enters inside the sine and in the last z term, so elements differ in shape
  // and not just in position; a pure shift would leave their derivatives equal. The two sides of a
  // facet shared by neighbours do not land on the same coordinates, so the map does not suit a
  // check that needs a continuous geometry.
  return {r + 2.0 * e + 0.1 * std::sin(s + e) * t + 0.05 * r * s,
          s + 0.2 * r * r * t - 0.07 * std::cos(3.0 * t),
          t + 0.15 * std::sin(r * s) + 0.03 * e * r};
}

// Ignores t and returns z = 0, since a two-dimensional space has a single layer of points and no
// derivative across it.
xyz wavy_2d(double r, double s, double, int32_t e) {
  return {r + 2.0 * e + 0.1 * std::sin(s + e) + 0.05 * r * s, s + 0.2 * r * r, 0.0};
}

}  // namespace

// ---- Metric terms, G factors and mass on single elements ----------------------------------

TEST(Coef, OneElementMaps) {
  struct row {
    const char* name;
    int gdim;
    ref_map_t f;
    double xr, ys, zt, jac;   // diagonal derivatives and the Jacobian
    // The inverse metrics are stored without the division by the Jacobian. For the box with
    // derivatives 1, 2, 3 this gives drdx = 2 * 3 = 6, dsdy = 1 * 3 = 3 and dtdz = 1 * 2 = 2.
    double rx, sy, tz;        // diagonal cofactors
    // A G factor is the squared cofactor over the Jacobian: in the box row 36 / 6 = 6, 9 / 6 = 1.5
    // and 4 / 6 = 2/3. The mass factor b is the Jacobian itself.
    double g11, g22, g33, b;  // factors of weight3
    // Jacobian times the sum of the weights, which is 8 in 3-D and 4 in 2-D: the box gives 6 * 8 =
    // 48 and the unit square 0.25 * 4 = 1.
    double volume;
  };
  // The mirrored row pins down that a negative Jacobian is carried through with its sign: mass, G
  // factors and volume come out negative instead of being made absolute or refused.
  const std::vector<row> rows = {
      {"identity", 3, [](double r, double s, double t, int32_t) { return xyz{r, s, t}; },
       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8},
      {"box [0,2]x[0,4]x[0,6]", 3,
       [](double r, double s, double t, int32_t) {
         return xyz{r + 1.0, 2.0 * (s + 1.0), 3.0 * (t + 1.0)};
       },
       1, 2, 3, 6, 6, 3, 2, 6, 1.5, 2.0 / 3.0, 6, 48},
      {"unit square", 2,
       [](double r, double s, double, int32_t) { return xyz{(r + 1) / 2, (s + 1) / 2, 0.0}; },
       0.5, 0.5, 1, 0.25, 0.5, 0.5, 1, 1, 1, 0, 0.25, 1},
      {"mirrored cube", 3, [](double r, double s, double t, int32_t) { return xyz{-r, s, t}; },
       -1, 1, 1, -1, 1, -1, -1, -1, -1, -1, -1, -8},
  };
  const double tol = 1e-12;
  for (const auto& rw : rows) {
    SCOPED_TRACE(rw.name);
    coef_chain ch;
    if (rw.gdim == 3)
      box_mesh(ch.msh, 1, 1, 1);
    else
      box_mesh_2d(ch.msh, 1, 1);
    ch.build(5);
    ch.map(rw.f);
    coef_t c;
    c.init_all(ch.gs);
    const int32_t n = ch.dof.size();
    ASSERT_EQ(c.jac.size(), static_cast<size_t>(n));
    // With one element the point index p also indexes the weights directly; meshes of several
    // elements need p modulo the points per element.
    const std::vector<double>& w3 = ch.Xh.weight3;
    for (int32_t p = 0; p < n; ++p) {
      EXPECT_NEAR(c.dxdr[p], rw.xr, tol);
      EXPECT_NEAR(c.dyds[p], rw.ys, tol);
      EXPECT_NEAR(c.dzdt[p], rw.zt, tol);
      for (const vec* off : {&c.dydr, &c.dzdr, &c.dxds, &c.dzds, &c.dxdt, &c.dydt})
        EXPECT_NEAR((*off)[p], 0.0, tol);
      EXPECT_NEAR(c.jac[p], rw.jac, tol);
      EXPECT_NEAR(c.jacinv[p], 1.0 / rw.jac, tol);
      EXPECT_NEAR(c.drdx[p], rw.rx, tol);
      EXPECT_NEAR(c.dsdy[p], rw.sy, tol);
      EXPECT_NEAR(c.dtdz[p], rw.tz, tol);
      for (const vec* off : {&c.drdy, &c.drdz, &c.dsdx, &c.dsdz, &c.dtdx, &c.dtdy})
        EXPECT_NEAR((*off)[p], 0.0, tol);
      EXPECT_NEAR(c.G11[p], rw.g11 * w3[p], tol);
      EXPECT_NEAR(c.G22[p], rw.g22 * w3[p], tol);
      EXPECT_NEAR(c.G33[p], rw.g33 * w3[p], tol);
      for (const vec* off : {&c.G12, &c.G13, &c.G23}) EXPECT_NEAR((*off)[p], 0.0, tol);
      EXPECT_NEAR(c.B[p], rw.b * w3[p], tol);
      // One element: nothing is shared.
      EXPECT_DOUBLE_EQ(c.Binv[p], 1.0 / c.B[p]);
      EXPECT_EQ(c.mult[p], 1.0);
      // Both coefficient arrays start at one while ifh2, checked below, starts false, so a value
      // of one in h2 does not mean that the term is switched on.
      EXPECT_EQ(c.h1[p], 1.0);
      EXPECT_EQ(c.h2[p], 1.0);
    }
    if (rw.gdim == 2) {
      // The 2-D map is exact in t: no dgemm rounding there.
      for (int32_t p = 0; p < n; ++p) {
        EXPECT_EQ(c.dxdt[p], 0.0);
        EXPECT_EQ(c.dydt[p], 0.0);
        EXPECT_EQ(c.dzdt[p], 1.0);
        EXPECT_EQ(c.dtdz[p], 1.0);
        EXPECT_EQ(c.G33[p], 0.0);
        EXPECT_EQ(c.G13[p], 0.0);
        EXPECT_EQ(c.G23[p], 0.0);
      }
      EXPECT_EQ(c.area.size(), static_cast<size_t>(5 * 5 * 6));
    }
    // The tolerance is relative and uses the absolute value because the mirrored row has volume
    // -8; a negative tolerance could not be met.
    EXPECT_NEAR(c.volume, rw.volume, 1e-12 * std::fabs(rw.volume));
    EXPECT_FALSE(c.ifh2);
  }
}

// The point-wise formulas in their written order, recomputed here from the coef's own
// derivative arrays, must agree to the last bit.
TEST(Coef, RoundingContractOnDeformedElements) {
  for (int gdim : {3, 2}) {
    SCOPED_TRACE(gdim);
    coef_chain ch;
    if (gdim == 3)
      box_mesh(ch.msh, 2, 1, 1);
    else
      box_mesh_2d(ch.msh, 2, 1);
    ch.build(6);
    ch.map(gdim == 3 ? ref_map_t(wavy) : ref_map_t(wavy_2d));
    coef_t c;
    c.init_all(ch.gs);
    const int32_t lx = ch.Xh.lx, ly = ch.Xh.ly, lz = ch.Xh.lz, np = lx * ly * lz;
    const int32_t n = ch.dof.size();

    // Derivatives: the matrix products on the right element blocks and slabs.
    for (int32_t e = 0; e < ch.msh.nelv; ++e)
      for (int32_t k = 0; k < lz; ++k)
        for (int32_t j = 0; j < ly; ++j)
          for (int32_t i = 0; i < lx; ++i) {
            // Only this derivative check has a tolerance, since a matrix product may add its terms
            // in another order. The formulas further down start from the stored derivatives, so
            // that rounding does not disturb their exact comparison.
            double xr = 0, xs = 0, xt = 0;
            for (int32_t m = 0; m < lx; ++m) {
              xr += ch.Xh.deriv_x[i + lx * m] * ch.dof.x[ch.idx(m, j, k, e)];
              // deriv_x is indexed with the output point first, while the y and z matrices are
              // transposed and take the summation index first. Swapping the two indices would
              // apply the transposed derivative.
              xs += ch.dof.x[ch.idx(i, m, k, e)] * ch.Xh.deriv_y_t[m + ly * j];
              if (gdim == 3) xt += ch.dof.x[ch.idx(i, j, m, e)] * ch.Xh.deriv_z_t[m + lz * k];
            }
            const int64_t p = ch.idx(i, j, k, e);
            EXPECT_NEAR(c.dxdr[p], xr, 1e-12);
            EXPECT_NEAR(c.dxds[p], xs, 1e-12);
            if (gdim == 3) EXPECT_NEAR(c.dxdt[p], xt, 1e-12);
          }

    for (int32_t p = 0; p < n; ++p) {
      const double xr = c.dxdr[p], yr = c.dydr[p], zr = c.dzdr[p];
      const double xs = c.dxds[p], ys = c.dyds[p], zs = c.dzds[p];
      const double xt = c.dxdt[p], yt = c.dydt[p], zt = c.dzdt[p];
      // The weights cover one element and repeat for the next. With 216 points per element, p =
      // 217 is point 1 of the second element.
      const double w = ch.Xh.weight3[p % np];
      // The signed products are added one statement at a time, the positive ones first. Regrouping
      // them is equal in exact arithmetic but may change the last bit, which the comparison below
      // would report.
      double jac = 0.0;
      double cof[9];
      if (gdim == 3) {
        jac = jac + (xr * ys) * zt;
        jac = jac + (xt * yr) * zs;
        jac = jac + (xs * yt) * zr;
        jac = jac - (xr * yt) * zs;
        jac = jac - (xs * yr) * zt;
        jac = jac - (xt * ys) * zr;
        // Rows are the r, s and t directions and columns x, y and z, the same order in which the
        // stored arrays are gathered into got.
        const double t[9] = {ys * zt - yt * zs, xt * zs - xs * zt, xs * yt - xt * ys,
                             yt * zr - yr * zt, xr * zt - xt * zr, xt * yr - xr * yt,
                             yr * zs - ys * zr, xs * zr - xr * zs, xr * ys - xs * yr};
        std::copy(t, t + 9, cof);
      } else {
        jac = jac + xr * ys;
        jac = jac - xs * yr;
        // In 2-D the third direction is a unit one, so its diagonal cofactor is 1. A -0.0 from
        // negating a zero derivative still compares equal to 0.0.
        const double t[9] = {ys, -xs, 0, -yr, xr, 0, 0, 0, 1};
        std::copy(t, t + 9, cof);
      }
      // ASSERT ends the test at the first differing point, so one wrong formula does not print a
      // failure for hundreds of points.
      ASSERT_EQ(c.jac[p], jac) << p;
      ASSERT_EQ(c.jacinv[p], 1.0 / jac) << p;
      const double got[9] = {c.drdx[p], c.drdy[p], c.drdz[p], c.dsdx[p], c.dsdy[p],
                             c.dsdz[p], c.dtdx[p], c.dtdy[p], c.dtdz[p]};
      for (int q = 0; q < 9; ++q) ASSERT_EQ(got[q], cof[q]) << p << " cofactor " << q;
      const double ji = 1.0 / jac;
      // Each G factor is the dot product of two cofactor rows. Two missing divisions by the
      // Jacobian and one multiplication by it for the volume element leave a single factor 1 /
      // jac.
      const double *r = cof, *s = cof + 3, *t = cof + 6;
      double g[6];
      if (gdim == 3) {
        g[0] = (r[0] * r[0] + r[1] * r[1]) + r[2] * r[2];
        g[1] = (s[0] * s[0] + s[1] * s[1]) + s[2] * s[2];
        g[2] = (t[0] * t[0] + t[1] * t[1]) + t[2] * t[2];
        g[3] = (r[0] * s[0] + r[1] * s[1]) + r[2] * s[2];
        g[4] = (r[0] * t[0] + r[1] * t[1]) + r[2] * t[2];
        g[5] = (s[0] * t[0] + s[1] * t[1]) + s[2] * t[2];
        // The inverse Jacobian is applied before the weight. Multiplying by a precomputed ji * w
        // could round differently; the 2-D branch has the same order through left-to-right
        // evaluation.
        for (double& v : g) v = (v * ji) * w;
      } else {
        g[0] = (r[0] * r[0] + r[1] * r[1]) * ji * w;
        g[1] = (s[0] * s[0] + s[1] * s[1]) * ji * w;
        g[2] = 0.0;
        g[3] = (r[0] * s[0] + r[1] * s[1]) * ji * w;
        g[4] = 0.0;
        g[5] = 0.0;
      }
      const double gg[6] = {c.G11[p], c.G22[p], c.G33[p], c.G12[p], c.G13[p], c.G23[p]};
      for (int q = 0; q < 6; ++q) ASSERT_EQ(gg[q], g[q]) << p << " G " << q;
      ASSERT_EQ(c.B[p], w * jac) << p;
    }
    // The sum starts at zero and runs in storage order, as another order could round to a
    // different volume.
    double vol = 0.0;
    for (int32_t p = 0; p < n; ++p) vol = vol + c.B[p];
    EXPECT_EQ(c.volume, vol);
  }
}

// ---- Facet areas and normals --------------------------------------------------------------

TEST(Coef, UnitCubeNormalsAndAreas) {
  coef_chain ch;
  box_mesh(ch.msh, 1, 1, 1);
  ch.build(4);
  ch.map([](double r, double s, double t, int32_t) {
    return xyz{(r + 1) / 2, (s + 1) / 2, (t + 1) / 2};
  });
  coef_t c;
  c.init_all(ch.gs);
  const int32_t lx = 4;
  // Facets come in pairs per axis, low side first: f / 2 is the axis and f % 2 the side.
  const xyz want[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  for (int32_t f = 0; f < 6; ++f) {
    double sum = 0.0;
    for (int32_t q = 0; q < lx; ++q)
      for (int32_t p = 0; p < lx; ++p) {
        // A point on facet f with in-facet indices (p, q).
        int32_t ijk[3];
        // For f = 3 the axis is 1 and the side is high, so j is fixed at 3, p runs along i and q
        // along k.
        const int32_t d = f / 2;
        ijk[d] = (f % 2) ? lx - 1 : 0;
        ijk[d == 0 ? 1 : 0] = p;
        ijk[d == 2 ? 1 : 2] = q;
        // The stored area already contains the quadrature weights, so a plain sum over the facet
        // points gives its area, here 1.
        sum += c.get_area(ijk[0], ijk[1], ijk[2], 0, f);
        const auto nrm = c.get_normal(ijk[0], ijk[1], ijk[2], 0, f);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(nrm[a], want[f][a], 1e-14) << f;
      }
    EXPECT_NEAR(sum, 1.0, 1e-13) << f;
  }
}

// Outward normals weighted by area cancel over a closed surface. On a facet of such a map the area
// vector has low degree in the two facet coordinates, so the quadrature is exact and the sum
// vanishes up to rounding even though the facets are curved.
TEST(Coef, ClosedSurfaceOfTrilinearElements) {
  coef_chain ch;
  box_mesh(ch.msh, 3, 2, 1);
  ch.build(4);
  // Multilinear maps (degree one in each of r, s, t) whose facets are not planar.
  ch.map([&](double r, double s, double t, int32_t e) {
    return xyz{r + 0.1 * s * t + 0.2 * e + 0.03 * e * r * s * t, s + 0.13 * r * t - 0.05 * r,
               t + 0.07 * r * s + 0.11 * s};
  });
  coef_t c;
  c.init_all(ch.gs);
  const int32_t lx = 4, ly = 4;
  for (int32_t e = 0; e < ch.msh.nelv; ++e) {
    double s[3] = {0, 0, 0};
    for (int32_t f = 0; f < 6; ++f)
      for (int32_t q = 0; q < lx; ++q)
        for (int32_t p = 0; p < ly; ++p) {
          // Facet arrays run over the first in-facet index, then the second, then the facet, then
          // the element: p = 1, q = 2, f = 3, e = 1 gives 1 + 4 * (2 + 4 * 9) = 153.
          const int64_t pos = p + lx * (q + ly * (f + 6 * e));
          s[0] += c.area[pos] * c.nx[pos];
          s[1] += c.area[pos] * c.ny[pos];
          s[2] += c.area[pos] * c.nz[pos];
        }
    for (double v : s) EXPECT_NEAR(v, 0.0, 1e-13) << e;
  }
  // The facet fixes one index; the accessors ignore it.
  for (int32_t f = 0; f < 6; ++f) {
    const int32_t d = f / 2;
    for (int32_t a = 0; a < lx; ++a) {
      // The on triple carries the facet's true index, the off triple an arbitrary one in the same
      // place. For f = 3 these are (1, 3, 3) and (1, a, 3), and both must read the same entry.
      int32_t on[3] = {1, 2, 3}, off[3] = {1, 2, 3};
      on[d] = (f % 2) ? lx - 1 : 0;
      off[d] = a;
      EXPECT_EQ(c.get_area(off[0], off[1], off[2], 1, f), c.get_area(on[0], on[1], on[2], 1, f));
      EXPECT_EQ(c.get_normal(off[0], off[1], off[2], 1, f),
                c.get_normal(on[0], on[1], on[2], 1, f));
    }
  }
  // Facet numbers past either end, 6 and -1, yield zeros instead of an array access.
  EXPECT_EQ(c.get_area(0, 0, 0, 0, 6), 0.0);
  EXPECT_EQ(c.get_normal(0, 0, 0, 0, -1), (std::array<double, 3>{0, 0, 0}));
}

// On the collapsed facet both tangents are zero, so their cross product has no length to divide
// by. The expected result is a zero normal, not NaN; 1 + r is exactly zero there, which permits
// exact comparison.
TEST(Coef, DegenerateFacetKeepsZeroAreaAndNormal) {
  coef_chain ch;
  box_mesh(ch.msh, 1, 1, 1);
  ch.build(5);
  // A pyramid-like element whose facet r = -1 collapses onto the point (-1, 0, 0).
  ch.map([](double r, double s, double t, int32_t) {
    return xyz{r, s * (1 + r) / 2, t * (1 + r) / 2};
  });
  coef_t c;
  c.init_all(ch.gs);
  for (int32_t k = 0; k < 5; ++k)
    for (int32_t j = 0; j < 5; ++j) {
      EXPECT_EQ(c.get_area(0, j, k, 0, 0), 0.0);
      EXPECT_EQ(c.get_normal(0, j, k, 0, 0), (std::array<double, 3>{0, 0, 0}));
      // The opposite facet of the same element still gets a unit normal.
      EXPECT_NEAR(c.get_normal(4, j, k, 0, 1)[0], 1.0, 1e-14);
    }
}

TEST(Coef, TwoDimensionalFacets) {
  coef_chain ch;
  box_mesh_2d(ch.msh, 1, 1);
  ch.build(4);
  coef_t c;
  c.init_all(ch.gs);
  const xyz want[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  // Six facet slots of lx * ly points, also in 2-D; the third direction is the unit one.
  for (const vec* a : {&c.area, &c.nx, &c.ny, &c.nz}) EXPECT_EQ(a->size(), 4u * 4u * 6u);
  EXPECT_EQ(c.dzdt, vec(16, 1.0));
  EXPECT_EQ(c.dxdt, vec(16, 0.0));
  EXPECT_EQ(c.dydt, vec(16, 0.0));
  for (int32_t f = 0; f < 4; ++f) {
    double len = 0.0;
    for (int32_t a = 0; a < 4; ++a) {
      // Facets 0 and 1 fix i and run along j, facets 2 and 3 fix j and run along i. For f = 3 the
      // points are (a, 3).
      const int32_t i = f < 2 ? (f == 0 ? 0 : 3) : a;
      const int32_t j = f < 2 ? a : (f == 2 ? 0 : 3);
      len += c.get_area(i, j, 0, 0, f);
      const auto nrm = c.get_normal(i, j, 0, 0, f);
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(nrm[d], want[f][d], 1e-14) << f;
      EXPECT_EQ(nrm[2], 0.0);
    }
    EXPECT_NEAR(len, 1.0, 1e-13) << f;
  }
  // Slots 4 and 5 have no edge of the quadrilateral behind them, yet they hold the exact unit
  // normals along z.
  for (int32_t f = 4; f < 6; ++f)
    for (int32_t j = 0; j < 4; ++j)
      for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(c.get_normal(i, j, 0, 0, f), (std::array<double, 3>{want[f]}));
}

// ---- Life cycle ---------------------------------------------------------------------------

TEST(Coef, FreeIsSafeOnAnyState) {
  coef_t c;
  c.free();
  c.free();
  EXPECT_EQ(c.msh, nullptr);
  EXPECT_EQ(c.Blag, nullptr);
  EXPECT_TRUE(c.cyc_msk.empty());

  coef_chain ch;
  box_mesh(ch.msh, 1, 1, 1);
  ch.build(3);
  // init_all accepts the flag although this box has no periodic facet. The check, and the rotation
  // values, belong to generate_cyclic, so setting the flag before init_all cannot fail by itself.
  c.cyclic = true;
  c.init_all(ch.gs);
  // Gives free separately owned mass storage to release, beside the plain arrays.
  c.enable_lagged_mass();
  const double vol = c.volume;
  c.free();
  c.free();
  EXPECT_TRUE(c.B.empty());
  EXPECT_TRUE(c.G11.empty());
  EXPECT_TRUE(c.area.empty());
  EXPECT_TRUE(c.cyc_msk.empty());
  EXPECT_EQ(c.Blag, nullptr);
  EXPECT_EQ(c.Blaglag, nullptr);
  EXPECT_FALSE(c.lagged_mass_owned());
  EXPECT_EQ(c.dof, nullptr);
  EXPECT_EQ(c.gs_h, nullptr);
  // The scalars stay.
  EXPECT_TRUE(c.cyclic);
  EXPECT_EQ(c.volume, vol);
}

TEST(Coef, InitAllTwiceEndsAsOnce) {
  coef_chain ch;
  box_mesh(ch.msh, 2, 1, 1);
  ch.build(4);
  ch.map(wavy);
  coef_t once, twice;
  once.init_all(ch.gs);
  twice.init_all(ch.gs);
  // These three changes dirty the object, so that the second init_all has to drop the owned lag
  // storage, reset h1 to one and turn ifh2 off.
  twice.enable_lagged_mass();
  twice.h1[0] = 7.0;
  twice.ifh2 = true;
  twice.init_all(ch.gs);
  EXPECT_EQ(twice.B, once.B);
  EXPECT_EQ(twice.G23, once.G23);
  EXPECT_EQ(twice.nx, once.nx);
  EXPECT_EQ(twice.mult, once.mult);
  EXPECT_EQ(twice.h1, once.h1);
  EXPECT_EQ(twice.cyc_msk, once.cyc_msk);
  EXPECT_FALSE(twice.ifh2);
  // Without owned storage the lag pointers refer to the data of B itself, so they have to be set
  // again when B is rebuilt.
  EXPECT_EQ(twice.Blag, twice.B.data());
  EXPECT_EQ(twice.Blaglag, twice.B.data());
  EXPECT_FALSE(twice.lagged_mass_owned());
  EXPECT_EQ(twice.dof, &ch.dof);
  EXPECT_EQ(twice.gs_h, &ch.gs);
  EXPECT_EQ(twice.msh, &ch.msh);
  EXPECT_EQ(twice.Xh, &ch.Xh);
}

TEST(Coef, InitEmptyHoldsOnlyTheInverseMetrics) {
  coef_chain ch;
  box_mesh(ch.msh, 2, 1, 1);
  ch.build(4);
  coef_t c;
  c.init_all(ch.gs);
  // A different order from the first build, 6 points instead of 4, so sizes left from the earlier
  // init_all would show: 216 * 2 = 432 entries are expected.
  space_t Xh2;
  Xh2.init(GLL, 6, 6, 6);
  c.init_empty(Xh2, ch.msh);
  const size_t n = 6 * 6 * 6 * 2;
  for (const vec* a : {&c.drdx, &c.dsdx, &c.dtdx, &c.drdy, &c.dsdy, &c.dtdy, &c.drdz, &c.dsdz,
                       &c.dtdz})
    EXPECT_EQ(a->size(), n);
  for (const vec* a : {&c.G11, &c.B, &c.Binv, &c.mult, &c.jac, &c.jacinv, &c.dxdr, &c.area,
                       &c.h1, &c.R11})
    EXPECT_TRUE(a->empty());
  EXPECT_TRUE(c.cyc_msk.empty());
  EXPECT_EQ(c.Blag, nullptr);
  // init_empty receives a space and a mesh but no dofmap or gather-scatter, so the pointers from
  // the earlier init_all must be cleared, not kept.
  EXPECT_EQ(c.dof, nullptr);
  EXPECT_EQ(c.gs_h, nullptr);
  EXPECT_EQ(c.Xh, &Xh2);
  EXPECT_EQ(c.msh, &ch.msh);
}

TEST(Coef, LaggedMassLevels) {
  coef_chain ch;
  box_mesh(ch.msh, 2, 1, 1);
  ch.build(4);
  ch.map(wavy);
  coef_t c;
  c.init_all(ch.gs);
  const vec B0 = c.B;
  const double vol0 = c.volume;
  const int32_t n = ch.dof.size();
  // The levels are bare pointers without a length, so the point count is supplied here and the
  // values are copied out for comparison.
  auto level = [n](const double* p) { return vec(p, p + n); };

  // Before enabling, the levels are B itself and updates do nothing.
  c.update_lagged_mass();
  EXPECT_EQ(c.Blag, c.B.data());
  EXPECT_EQ(c.Blaglag, c.B.data());
  EXPECT_EQ(c.B, B0);

  c.enable_lagged_mass();
  EXPECT_TRUE(c.lagged_mass_owned());
  EXPECT_NE(c.Blag, c.B.data());
  EXPECT_NE(c.Blaglag, c.B.data());
  EXPECT_NE(c.Blag, c.Blaglag);
  EXPECT_EQ(level(c.Blag), B0);
  EXPECT_EQ(level(c.Blaglag), B0);

  // B and both levels still hold the first mass at this point, so the shift moves equal values.
  c.update_lagged_mass();
  // The mesh moves: the coordinates scale by 1.5 and shift.
  for (int32_t p = 0; p < n; ++p) {
    ch.dof.x[p] = 1.5 * ch.dof.x[p] + 0.25;
    ch.dof.y[p] = 1.5 * ch.dof.y[p];
    ch.dof.z[p] = 1.5 * ch.dof.z[p];
  }
  c.h1[3] = 5.0;
  const vec mult0 = c.mult;
  // Takes no argument: the moved coordinates are read through the dofmap pointer stored by
  // init_all. The lag levels are left alone, so Blag still holds the old mass afterwards.
  c.recompute_metrics();
  const vec B1 = c.B;
  // Scaling three directions by 1.5 multiplies the Jacobian by 1.5 cubed, 3.375, and the shift of
  // x drops out of the derivatives.
  for (int32_t p = 0; p < n; ++p) EXPECT_NEAR(B1[p], 3.375 * B0[p], 1e-12 * std::fabs(B0[p]));
  EXPECT_NEAR(c.volume, 3.375 * vol0, 1e-11);
  // Enabling again keeps the levels.
  c.enable_lagged_mass();
  EXPECT_EQ(level(c.Blag), B0);
  // The older level must take Blag before Blag takes B. In the reverse order both levels would end
  // up with the new mass and the old one would be lost.
  c.update_lagged_mass();
  EXPECT_EQ(level(c.Blaglag), B0);
  EXPECT_EQ(level(c.Blag), B1);
  // Recomputation leaves the multiplicity and the Helmholtz coefficients alone.
  EXPECT_EQ(c.h1[3], 5.0);
  EXPECT_EQ(c.mult, mult0);

  // A fresh build on the moved mesh gives the same factors as the recomputation.
  coef_t fresh;
  fresh.init_all(ch.gs);
  EXPECT_EQ(fresh.B, c.B);
  EXPECT_EQ(fresh.G12, c.G12);
  EXPECT_EQ(fresh.area, c.area);
  EXPECT_EQ(fresh.Binv, c.Binv);
}

// ---- Mapping compression ------------------------------------------------------------------

TEST(Coef, CompressMapping) {
  struct row {
    const char* name;
    int nx;
    bool wavy;  // elements differ
    // The number of groups with equal factors; c_inds then gives the group of each element,
    // counted from 1.
    int32_t m;
    std::vector<int32_t> c_inds;
  };
  const std::vector<row> rows = {
      {"translated copies", 3, false, 1, {1, 1, 1}},
      {"all different", 3, true, 3, {1, 2, 3}},
      {"no elements", 0, false, 0, {}},
  };
  for (const auto& rw : rows) {
    SCOPED_TRACE(rw.name);
    coef_chain ch;
    if (rw.nx == 0) {
      vork::test::stdio_capture quiet;  // the mesh warns about the empty rank
      ch.msh.init_nelv(3, 0);
      ch.msh.finalize();
      quiet.finish();
    } else {
      box_mesh(ch.msh, rw.nx, 1, 1);
    }
    ch.build(4);
    if (rw.wavy) ch.map(wavy);
    coef_t c;
    c.init_all(ch.gs);
    // A second call replaces what the first built.
    for (int call = 0; call < 2; ++call) {
      vork::test::stdio_capture cap;
      coef_compress_mapping(c);
      const std::string out = cap.finish().out;
      // Right-aligns a number in 12 columns: 3 becomes eleven blanks and the digit. An int needs
      // at most 11 characters, so the unsigned subtraction cannot wrap.
      auto i12 = [](int v) {
        const std::string d = std::to_string(v);
        return std::string(12 - d.size(), ' ') + d;
      };
      EXPECT_EQ(out, "\n ------Mapping Compression-----\n Compressed from " + i12(rw.nx) +
                         " to " + i12(rw.m) + "\n");
      EXPECT_EQ(c.c_inds, rw.c_inds);
      // Points per element, 4 * 4 * 4; the compressed arrays hold one such block per group.
      const size_t slab = 64;
      for (const vec* a : {&c.G11c, &c.G22c, &c.G33c, &c.G12c, &c.G13c, &c.G23c})
        EXPECT_EQ(a->size(), slab * rw.m);
      for (int32_t k = 0; k < rw.m; ++k) {
        // Representative k is the first element of its group.
        int32_t e = 0;
        while (rw.c_inds[e] != k + 1) ++e;
        for (size_t p = 0; p < slab; ++p) {
          EXPECT_EQ(c.G11c[k * slab + p], c.G11[e * slab + p]);
          EXPECT_EQ(c.G23c[k * slab + p], c.G23[e * slab + p]);
        }
      }
    }
  }
}

// ---- Rotational periodicity ---------------------------------------------------------------

TEST(Coef, CyclicSectorPair) {
  coef_chain ch;
  cyclic_sector(ch, {{2, 3}, {3, 2}}, 5);
  coef_t c;
  c.init_all(ch.gs);
  // Two periodic facets of 25 points each, plus entry 0, which holds the length of the whole mask
  // including itself.
  ASSERT_EQ(c.cyc_msk.size(), 51u);
  EXPECT_EQ(c.cyc_msk[0], 51);
  // The rotation arrays have no header entry, so mask slot s belongs to R11[s - 1]. Until
  // generate_cyclic runs they hold 1 and 0.
  EXPECT_EQ(c.R11, vec(50, 1.0));
  EXPECT_EQ(c.R12, vec(50, 0.0));
  // cyclic false: nothing changes.
  const auto msk0 = c.cyc_msk;
  c.generate_cyclic();
  EXPECT_EQ(c.cyc_msk, msk0);
  EXPECT_EQ(c.R11, vec(50, 1.0));

  c.cyclic = true;
  c.generate_cyclic();
  int32_t slot = 1;
  for (int32_t j : {0, 4})  // facet s = -1 (theta 0.3) first, then s = +1 (theta 0.9)
    for (int32_t k = 0; k < 5; ++k)
      for (int32_t i = 0; i < 5; ++i, ++slot) {
        const int64_t p = ch.idx(i, j, k, 0);
        ASSERT_EQ(c.cyc_msk[slot], p);
        const double th = std::atan2(ch.dof.y[p], ch.dof.x[p]);
        // Both facets expect (sin, -cos). At angle 0.3 this is the outward normal, at 0.9 its
        // opposite, so the two sides of the pair share one orientation.
        EXPECT_NEAR(c.R11[slot - 1], std::sin(th), 1e-13);
        EXPECT_NEAR(c.R12[slot - 1], -std::cos(th), 1e-13);
      }
  // A second call reproduces the layout.
  const auto msk1 = c.cyc_msk;
  const auto r11 = c.R11;
  c.generate_cyclic();
  EXPECT_EQ(c.cyc_msk, msk1);
  EXPECT_EQ(c.R11, r11);
  // recompute_metrics reruns the set-up when cyclic is set.
  std::fill(c.R11.begin(), c.R11.end(), 1.0);
  c.recompute_metrics();
  EXPECT_EQ(c.R11, r11);
}

// Points on an edge common to two periodic facets are listed once per facet, not merged, because
// the two facets give them different rotations.
TEST(Coef, CyclicCommonEdgeEnteredTwice) {
  coef_chain ch;
  cyclic_sector(ch, {{0, 1}, {2, 3}}, 5);  // facets r = -1 and s = -1 share the edge i = j = 0
  coef_t c;
  c.cyclic = true;
  c.init_all(ch.gs);
  c.generate_cyclic();
  ASSERT_EQ(c.cyc_msk[0], 51);
  for (int32_t k = 0; k < 5; ++k) {
    const int32_t p = static_cast<int32_t>(ch.idx(0, 0, k, 0));
    // Facet 0 fills slots 1 to 25 and facet 2 slots 26 to 50, with k as the slow index. For k = 2
    // the common point sits in slots 11 and 36.
    const int32_t first = 1 + 5 * k, second = 26 + 5 * k;  // i = 0 of facet 0; i = 0 of facet 2
    EXPECT_EQ(c.cyc_msk[first], p);
    EXPECT_EQ(c.cyc_msk[second], p);
    // Facet 0 rotates by its radial normal, facet 2 by its tangential one.
    const double th = 0.3;
    EXPECT_NEAR(std::fabs(c.R11[first - 1]), std::cos(th), 1e-4);  // the arc is a polynomial
    EXPECT_NEAR(std::fabs(c.R12[first - 1]), std::sin(th), 1e-4);
    // Facet 2 is a plane through the axis, so its normal is exact up to rounding, and here the
    // sign is checked too.
    EXPECT_NEAR(c.R11[second - 1], std::sin(th), 1e-13);
    EXPECT_NEAR(c.R12[second - 1], -std::cos(th), 1e-13);
  }
}

TEST(Coef, CyclicFailures) {
  {
    SCOPED_TRACE("no periodic facet");
    coef_chain ch;
    box_mesh(ch.msh, 1, 1, 1);
    ch.build(3);
      coef_t c;
    c.init_all(ch.gs);
    // With nothing periodic the mask is just its own length entry, and the rotation arrays stay
    // empty.
    EXPECT_EQ(c.cyc_msk, std::vector<int32_t>{1});
    EXPECT_TRUE(c.R11.empty());
    EXPECT_TRUE(c.R12.empty());
    c.generate_cyclic();  // cyclic off: no check at all
    c.cyclic = true;
    EXPECT_FATAL(c.generate_cyclic(),
                 "There are no periodic boundaries. Switch cyclic off in the case file.");
  }
  {
    SCOPED_TRACE("facet in a z plane");
    coef_chain ch;
    // Facets 4 and 5 have normals along z. Their x and y components vanish, so they define no
    // rotation angle about that axis.
    cyclic_sector(ch, {{4, 5}}, 4);
    coef_t c;
    c.cyclic = true;
    c.init_all(ch.gs);
    EXPECT_FATAL(c.generate_cyclic(),
                 "x and y components of surface normals are zero. Cyclic rotations must be "
                 "around z-axis.");
  }
  {
    SCOPED_TRACE("two-dimensional mesh");
    coef_chain ch;
    // The box is left unfinalized so that the periodic facet can be marked first.
    box_mesh_2d(ch.msh, 1, 1, box_options{.finalize = false});
    ch.msh.mark_periodic_facet(0, 0, 1, 0, ch.msh.get_facet_ids(1, 0));
    ch.msh.finalize();
    ch.build(4);
      coef_t c;
    c.cyclic = true;
    c.init_all(ch.gs);
    // init_all reserves 4 * 4 points for the facet, plus the length entry. With a single layer the
    // facet has just 4 points, so the count in generate_cyclic disagrees and stops the run.
    EXPECT_EQ(c.cyc_msk[0], 17);
    EXPECT_FATAL(c.generate_cyclic(),
                 "The number of cyclic GLL points were not estimated correctly.");
  }
}
