// The force and torque kernels on their own: one point, the walk over one facet, the facet
// normals of a facet-point list and the pointwise force arrays.
#include "simulation_components/drag_torque.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "sem/coef.hpp"
#include "sem/space.hpp"
#include "simcomp_case.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

using block = drag_torque_block_t;

void expect_block(const block& got, const block& want, double tol) {
  for (int r = 0; r < 12; ++r) EXPECT_NEAR(got[r], want[r], tol) << "entry " << r;
}

}  // namespace

TEST(DragTorque, OnePoint) {
  struct row {
    const char* what;
    std::array<double, 3> pos, center;
    std::array<double, 6> s;  // s11, s22, s33, s12, s13, s23
    double p, v;
    std::array<double, 3> n;
    block want;
  };
  const std::vector<row> rows = {
      {"viscous force carries -2", {0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0, 0, 0}, 0.0, 1.0, {1, 0, 0},
       {0, 0, 0, -2, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"point at the centre has no torque", {1.5, -2, 3}, {1.5, -2, 3}, {1, 2, 3, 4, 5, 6}, 7.0,
       0.5, {0.3, -0.4, 1.2},
       {2.1, -2.8, 8.4, -1 * (0.3 + 4 * -0.4 + 5 * 1.2), -1 * (4 * 0.3 + 2 * -0.4 + 6 * 1.2),
        -1 * (5 * 0.3 + 6 * -0.4 + 3 * 1.2), 0, 0, 0, 0, 0, 0}},
      {"zero strain, lever arm along y", {0, 2, 0}, {0, 0, 0}, {0, 0, 0, 0, 0, 0}, 3.0, 9.0,
       {1, 0, 0}, {3, 0, 0, 0, 0, 0, 0, 0, -6, 0, 0, 0}},
      // r = (1, 0, 0), Fv = -2 * (s12, s22, s23) = (-2, -4, -6): r x Fv = (0, 6, -4).
      {"viscous torque", {1, 0, 0}, {0, 0, 0}, {0, 2, 0, 1, 0, 3}, 0.0, 1.0, {0, 1, 0},
       {0, 0, 0, -2, -4, -6, 0, 0, 0, 0, 6, -4}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    block got{};
    got.fill(99.0);
    drag_torque_pt(got, r.pos[0], r.pos[1], r.pos[2], r.center, r.s[0], r.s[1], r.s[2], r.s[3],
                   r.s[4], r.s[5], r.p, r.n[0], r.n[1], r.n[2], r.v);
    expect_block(got, r.want, 1e-14);
  }
}

TEST(DragTorque, PointArraysAgreeWithOnePoint) {
  // Three points of distinct values: the arrays give the forces of drag_torque_pt.
  const int32_t n = 3;
  std::vector<double> s[6], p(n), nx(n), ny(n), nz(n), mu(n), f[6];
  for (int c = 0; c < 6; ++c) {
    s[c].resize(n);
    f[c].assign(n, 0.0);
    for (int i = 0; i < n; ++i) s[c][i] = 0.1 * (c + 1) - 0.07 * i * (c - 2);
  }
  for (int i = 0; i < n; ++i) {
    p[i] = 1.0 + i;
    nx[i] = 0.2 - 0.1 * i;
    ny[i] = -0.5 + 0.3 * i;
    nz[i] = 0.9 - 0.2 * i;
    mu[i] = 0.01 * (i + 2);
  }
  calc_force_array(f[0].data(), f[1].data(), f[2].data(), f[3].data(), f[4].data(), f[5].data(),
                   s[0].data(), s[1].data(), s[2].data(), s[3].data(), s[4].data(), s[5].data(),
                   p.data(), nx.data(), ny.data(), nz.data(), mu.data(), n);
  for (int i = 0; i < n; ++i) {
    block one{};
    drag_torque_pt(one, 0, 0, 0, {0, 0, 0}, s[0][i], s[1][i], s[2][i], s[3][i], s[4][i], s[5][i],
                   p[i], nx[i], ny[i], nz[i], mu[i]);
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(f[c][i], one[c], 1e-15) << "point " << i << " " << c;
  }
}

TEST(DragTorque, FacetWalkAndNormals) {
  // The centre element of a deformed 3 x 3 x 3 box: all its vertices moved, so no two points
  // of a facet share an area weight by symmetry.
  test::simcomp_case box{3, 3, 3, 3, true};
  const coef_t& coef = box.c.fluid->coef;
  const space_t& Xh = *coef.Xh;
  const int32_t lx = Xh.lx, e = 13, npts = lx * lx * lx;
  const std::vector<double> zero(static_cast<std::size_t>(box.c.fluid->dofmap.size()), 0.0);
  const double* xm = box.c.fluid->dofmap.x.data();
  const double* ym = box.c.fluid->dofmap.y.data();
  const double* zm = box.c.fluid->dofmap.z.data();

  // The element offsets of the points of facet f (from 0), in the order of the facet arrays.
  auto facet_offsets = [&](int32_t f) {
    std::vector<int32_t> o;
    for (int32_t b = 0; b < lx; ++b) {
      for (int32_t a = 0; a < lx; ++a) {
        const int32_t fix = (f % 2 == 0) ? 0 : lx - 1;
        const int32_t i = f < 2 ? fix : a, j = f < 2 ? a : f < 4 ? fix : b,
                      k = f < 4 ? b : fix;
        o.push_back(i + lx * (j + lx * k));
      }
    }
    return o;
  };
  EXPECT_EQ(facet_offsets(0), (std::vector<int32_t>{0, 3, 6, 9, 12, 15, 18, 21, 24}));

  for (int32_t f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    const std::vector<int32_t> offs = facet_offsets(f);
    // A unit pressure at one point at a time: the force is that point's weighted normal.
    for (int32_t q = 0; q < npts; ++q) {
      std::vector<double> pm = zero;
      pm[static_cast<std::size_t>(e * npts + q)] = 1.0;
      const block got =
          drag_torque_facet(xm, ym, zm, {0, 0, 0}, zero.data(), zero.data(), zero.data(),
                            zero.data(), zero.data(), zero.data(), pm.data(), 1.0, f, e, coef, Xh);
      block want{};
      for (std::size_t m = 0; m < offs.size(); ++m) {
        if (offs[m] != q) continue;
        const std::size_t fp = m + static_cast<std::size_t>(lx * lx * (f + 6 * e));
        const double a = coef.area[fp];
        const double r[3] = {xm[e * npts + q], ym[e * npts + q], zm[e * npts + q]};
        const double F[3] = {coef.nx[fp] * a, coef.ny[fp] * a, coef.nz[fp] * a};
        want = {F[0], F[1], F[2], 0, 0, 0, r[1] * F[2] - r[2] * F[1],
                r[2] * F[0] - r[0] * F[2], r[0] * F[1] - r[1] * F[0], 0, 0, 0};
      }
      expect_block(got, want, 1e-14);
    }
  }

  // setup_normals on a facet-point list (count slot, field indices, facets 0..5) gives the
  // same weighted normals; a facet number outside 0..5 stops.
  const std::vector<int32_t> offs = facet_offsets(3);
  std::vector<int32_t> mask = {static_cast<int32_t>(offs.size())}, facets = mask;
  for (const int32_t o : offs) {
    mask.push_back(e * npts + o);
    facets.push_back(3);
  }
  std::vector<double> n1(offs.size()), n2(offs.size()), n3(offs.size());
  setup_normals(coef, mask.data(), facets.data(), n1.data(), n2.data(), n3.data(), mask[0]);
  for (std::size_t m = 0; m < offs.size(); ++m) {
    const std::size_t fp = m + static_cast<std::size_t>(lx * lx * (3 + 6 * e));
    EXPECT_DOUBLE_EQ(n1[m], coef.nx[fp] * coef.area[fp]);
    EXPECT_DOUBLE_EQ(n2[m], coef.ny[fp] * coef.area[fp]);
    EXPECT_DOUBLE_EQ(n3[m], coef.nz[fp] * coef.area[fp]);
  }
  for (const int32_t bad : {7, 6, -1}) {
    facets[2] = bad;
    EXPECT_FATAL(setup_normals(coef, mask.data(), facets.data(), n1.data(), n2.data(), n3.data(),
                               mask[0]),
                 "setup_normals: invalid facet id. Finalize the bc with only_facets = .true.");
  }
  double d = 0.0;
  EXPECT_FATAL(device_calc_force_array(&d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d,
                                       &d, &d, &d, 1),
               "error in drag_torque, no device bcklnd configured");
}
