#include "fluid/bcknd/advection/adv_dealias.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "advection_box.hpp"
#include "field/field_series.hpp"
#include "fluid/advection_fctry.hpp"
#include "fluid/bcknd/advection/adv_no_dealias.hpp"
#include "fluid/bcknd/advection/adv_oifs.hpp"
#include "math/math.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/speclib.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"
#include "time_schemes/time_scheme_controller.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;
using fn3 = std::function<double(double, double, double)>;

// The box with a value per element: the same at all points of an element.
struct dealias_box : test::advection_box {
  using test::advection_box::advection_box;
  void per_element(field_t& f, double a, double b) {
    const int32_t p = ch.Xh.lxyz;
    for (int32_t i = 0; i < n; ++i) f.x()[i] = a + b * (ch.msh.offset_el + i / p);
  }
};

double max_abs(const vec& a) {
  double m = 0.0;
  for (double x : a) m = std::max(m, std::abs(x));
  return m;
}

void expect_unchanged(const field_t& f, const vec& before, double rel = 1e-12) {
  const double tol = rel * max_abs(before);
  for (std::size_t i = 0; i < before.size(); ++i) ASSERT_NEAR(f.x()[i], before[i], tol) << i;
}

}  // namespace

// A velocity constant in each element (a different constant per element) convects nothing:
// the right-hand sides stay as they were, also for a constant scalar and, with a constant mesh
// velocity, for the moving-mesh term.
TEST(AdvDealias, ElementwiseConstantFieldsConvectNothing) {
  dealias_box b(5, true);
  adv_dealias_t term;
  term.init(7, b.coef);
  b.per_element(b.vx, 1.0, 0.5);
  b.per_element(b.vy, -0.3, 0.2);
  b.per_element(b.vz, 0.7, -0.1);
  b.per_element(b.s, 2.0, 1.0);
  b.wx = 0.4;
  b.wy = -1.1;
  b.wz = 0.25;
  const vec fx0 = b.values(b.fx), fy0 = b.values(b.fy), fz0 = b.values(b.fz), fs0 = b.values(b.fs);
  term.compute(b.vx, b.vy, b.vz, b.fx, b.fy, b.fz, b.ch.Xh, b.coef, b.n);
  expect_unchanged(b.fx, fx0);
  expect_unchanged(b.fy, fy0);
  expect_unchanged(b.fz, fz0);
  term.compute_scalar(b.vx, b.vy, b.vz, b.s, b.fs, b.ch.Xh, b.coef, b.n);
  expect_unchanged(b.fs, fs0);
  term.compute_ale(b.vx, b.vy, b.vz, b.wx, b.wy, b.wz, b.fx, b.fy, b.fz, b.ch.Xh, b.coef, b.n);
  expect_unchanged(b.fx, fx0);
  expect_unchanged(b.fy, fy0);
  expect_unchanged(b.fz, fz0);
}

namespace {

// The weak form int(phi_i (u . grad) u_c) over every element of the affine unit box, with a
// Gauss rule of `q` points per direction on the exact polynomial velocity.
std::array<vec, 3> weak_form(
    const dealias_box& b, int32_t q,
    const std::function<std::array<double, 12>(double, double, double)>& u_grad) {
  space_t G;
  G.init(GL, q, q, q);
  interpolator_t J;
  J.init(G, b.ch.Xh);
  const int32_t lx = b.ch.Xh.lx, p = b.ch.Xh.lxyz;
  std::array<vec, 3> out{vec(b.n, 0.0), vec(b.n, 0.0), vec(b.n, 0.0)};
  const double jac = 1.0 / 8.0;  // unit elements on [-1, 1]^3
  for (int32_t e = 0; e < b.ch.msh.nelv; ++e) {
    double x0 = 1e300, y0 = 1e300, z0 = 1e300;
    for (int32_t i = 0; i < p; ++i) {
      x0 = std::min(x0, b.ch.dof.x[e * p + i]);
      y0 = std::min(y0, b.ch.dof.y[e * p + i]);
      z0 = std::min(z0, b.ch.dof.z[e * p + i]);
    }
    for (int32_t c = 0; c < q; ++c)
      for (int32_t bq = 0; bq < q; ++bq)
        for (int32_t a = 0; a < q; ++a) {
          const double xi = G.points[a], eta = G.points[bq + q], zeta = G.points[c + 2 * q];
          const auto g = u_grad(x0 + (xi + 1) / 2, y0 + (eta + 1) / 2, z0 + (zeta + 1) / 2);
          const double w = G.weight_x[a] * G.weight_y[bq] * G.weight_z[c] * jac;
          double conv[3];
          for (int d = 0; d < 3; ++d)
            conv[d] = g[0] * g[3 + 3 * d] + g[1] * g[4 + 3 * d] + g[2] * g[5 + 3 * d];
          for (int32_t k = 0; k < lx; ++k)
            for (int32_t j = 0; j < lx; ++j)
              for (int32_t i = 0; i < lx; ++i) {
                const double phi =
                    J.Yh_to_Xh[a + q * i] * J.Yh_to_Xh[bq + q * j] * J.Yh_to_Xh[c + q * k];
                for (int d = 0; d < 3; ++d)
                  out[d][e * p + i + lx * (j + lx * k)] += w * phi * conv[d];
              }
        }
  }
  return out;
}

}  // namespace

// On an affine box, for a velocity polynomial of the solution order, the term is the exact
// weak form of u . grad u (computed here with a much finer Gauss rule on the exact
// polynomial); with as many fine points as solution points it still differs from the plain
// term (Gauss, not Gauss-Lobatto-Legendre, points).
TEST(AdvDealias, AffineBoxExactWeakForm) {
  dealias_box b(5, false);  // polynomial order 4
  // u = (x^2 y^2 - z, y z^3 + x, x^4 - y^2 z), its gradient row by row.
  auto u_grad = [](double x, double y, double z) {
    return std::array<double, 12>{x * x * y * y - z,
                                  y * z * z * z + x,
                                  x * x * x * x - y * y * z,
                                  2 * x * y * y,
                                  2 * x * x * y,
                                  -1.0,
                                  1.0,
                                  z * z * z,
                                  3 * y * z * z,
                                  4 * x * x * x,
                                  -2 * y * z,
                                  -y * y};
  };
  b.set(b.vx, [&](double x, double y, double z) { return u_grad(x, y, z)[0]; });
  b.set(b.vy, [&](double x, double y, double z) { return u_grad(x, y, z)[1]; });
  b.set(b.vz, [&](double x, double y, double z) { return u_grad(x, y, z)[2]; });
  const auto ref = weak_form(b, 14, u_grad);
  const vec f0[3] = {b.values(b.fx), b.values(b.fy), b.values(b.fz)};

  adv_dealias_t term;
  term.init(3 * 5 / 2, b.coef);
  term.compute(b.vx, b.vy, b.vz, b.fx, b.fy, b.fz, b.ch.Xh, b.coef, b.n);
  const field_t* f[3] = {&b.fx, &b.fy, &b.fz};
  for (int d = 0; d < 3; ++d) {
    const double tol = 1e-12 * max_abs(ref[d]);
    for (int32_t i = 0; i < b.n; ++i)
      ASSERT_NEAR(f0[d][i] - f[d]->x()[i], ref[d][i], tol) << d << " " << i;
  }

  // Five Gauss points against the plain term on five Gauss-Lobatto-Legendre points.
  for (field_t* g : {&b.fx, &b.fy, &b.fz}) *g = 0.0;
  term.init(5, b.coef);
  term.compute(b.vx, b.vy, b.vz, b.fx, b.fy, b.fz, b.ch.Xh, b.coef, b.n);
  const vec gauss = b.values(b.fx);
  b.fx = 0.0;
  adv_no_dealias_t().compute(b.vx, b.vy, b.vz, b.fx, b.fy, b.fz, b.ch.Xh, b.coef, b.n);
  double diff = 0.0;
  for (int32_t i = 0; i < b.n; ++i) diff = std::max(diff, std::abs(gauss[i] - b.fx.x()[i]));
  EXPECT_GT(diff, 1e-6 * max_abs(gauss));
}

// recompute_metrics with moving false leaves the fine metrics as they are, even when the
// solution metrics changed; with moving true it maps the new ones.
TEST(AdvDealias, RecomputeMetrics) {
  dealias_box b(4, true);
  adv_dealias_t term;
  term.init(6, b.coef);
  const vec before(term.coef_fine.dsdy.begin(), term.coef_fine.dsdy.end());
  for (double& x : b.coef.dsdy) x *= 1.5;
  term.recompute_metrics(b.coef, false);
  EXPECT_EQ(vec(term.coef_fine.dsdy.begin(), term.coef_fine.dsdy.end()), before);
  term.recompute_metrics(b.coef, true);
  vec expect(term.coef_fine.dsdy.size());
  term.to_fine.map(expect.data(), b.coef.dsdy.data(), b.ch.msh.nelv, term.space_fine);
  EXPECT_EQ(vec(term.coef_fine.dsdy.begin(), term.coef_fine.dsdy.end()), expect);
  for (std::size_t i = 0; i < before.size(); ++i) ASSERT_NEAR(expect[i], 1.5 * before[i], 1e-12);
}

// Made by the factory from "dealias" true with its fine point count; freed, the term holds
// nothing; a second factory call replaces it; a point count the space refuses and a
// two-dimensional mesh stop.
TEST(AdvDealias, LifecycleAndRefusals) {
  dealias_box b(4, true);
  field_series_t ul, vl, wl;
  ul.init(b.vx, 2);
  vl.init(b.vy, 2);
  wl.init(b.vz, 2);
  std::array<double, 10> dtlag{}, tlag{};
  time_scheme_controller_t ctrl;
  std::unique_ptr<advection_t> slot;
  json_file params = json_file::parse(R"({"dealias": true, "polynomial_order": 3})");
  advection_factory(slot, params, b.coef, ul, vl, wl, dtlag, tlag, ctrl);
  auto* term = dynamic_cast<adv_dealias_t*>(slot.get());
  ASSERT_NE(term, nullptr);
  EXPECT_EQ(term->space_fine.lx, 6);
  EXPECT_EQ(term->space_fine.qtype, GL);
  EXPECT_EQ(term->coef_sol, &b.coef);
  term->free();
  EXPECT_TRUE(term->space_fine.points.empty());
  EXPECT_TRUE(term->coef_fine.drdx.empty());
  EXPECT_EQ(term->to_fine.Xh, nullptr);
  EXPECT_EQ(term->coef_sol, nullptr);
  EXPECT_EQ(term->space_sol, nullptr);
  term->free();  // harmless twice
  params["dealiased_polynomial_order"] = 8;
  advection_factory(slot, params, b.coef, ul, vl, wl, dtlag, tlag, ctrl);
  EXPECT_EQ(dynamic_cast<adv_dealias_t&>(*slot).space_fine.lx, 8);
  params["oifs"] = true;
  advection_factory(slot, params, b.coef, ul, vl, wl, dtlag, tlag, ctrl);
  EXPECT_EQ(typeid(*slot), typeid(adv_oifs_t));

  adv_dealias_t t2;
  bool stopped = false;
  try {
    t2.init(speclib_max_points + 1, b.coef);
  } catch (const fatal_error&) {
    stopped = true;
  }
  EXPECT_TRUE(stopped);
  EXPECT_EQ(t2.coef_sol, nullptr);  // stopped before the term took anything

  test::coef_chain flat;
  test::box_mesh_2d(flat.msh, 2, 1);
  flat.build(4);
  coef_t c2;
  c2.init_all(flat.gs);
  EXPECT_FATAL(t2.init(6, c2),
               "The advection term of \"dealias\": true needs a three-dimensional mesh");
}
