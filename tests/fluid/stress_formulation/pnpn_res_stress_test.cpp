#include "fluid/stress_formulation/pnpn_res_stress_cpu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "fluid/bcknd/cpu/pnpn_res_cpu.hpp"
#include "fluid/stress_formulation/pnpn_res_stress_fctry.hpp"
#include "math/operators.hpp"
#include "registries/scratch_registry.hpp"
#include "support/alloc_counter.hpp"
#include "support/fatal.hpp"
#include "support/pnpn_fixture.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;
constexpr double bd = 11.0 / 6.0, dt = 0.01;

vec values(const field_t& f) { return vec(f.x(), f.x() + f.size()); }

double max_abs(const vec& a) {
  double m = 0.0;
  for (double x : a) m = std::max(m, std::abs(x));
  return m;
}

void expect_close(const vec& a, const vec& b, double rel) {
  const double tol = rel * std::max(max_abs(a), max_abs(b));
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], tol) << i;
}

std::unique_ptr<ax_t> helm(bool full) {
  std::unique_ptr<ax_t> Ax;
  ax_helm_factory(Ax, full);
  return Ax;
}

void run_pressure(test::pnpn_box& b, const pnpn_prs_res_t& res, const ax_t& Ax) {
  b.pressure_residual(res, Ax, bd, dt);
}

void run_velocity(test::pnpn_box& b, const pnpn_vel_res_t& res, const ax_t& Ax) {
  b.velocity_residual(res, Ax, bd, dt);
}

// Sum over the strong velocity facets of the fixture (x = 0 and y = 0) of the area-weighted
// normal velocity at each point, from the coefficients' facet arrays.
vec normal_velocity(test::pnpn_box& b) {
  const int32_t lx = b.ch.Xh.lx;
  vec s(b.n, 0.0);
  for (int32_t e = 0; e < b.ch.msh.nelv; ++e) {
    const int32_t g = b.ch.msh.offset_el + e;
    const int32_t nx = 2, ny = 2;
    const bool facet[2] = {g % nx == 0, (g / nx) % ny == 0};
    for (int f = 0; f < 2; ++f) {
      if (!facet[f]) continue;
      for (int32_t q = 0; q < lx; ++q)
        for (int32_t p = 0; p < lx; ++p) {
          const int32_t i = f == 0 ? 0 : p, j = f == 0 ? p : 0, k = q;
          const auto nrm = b.coef.get_normal(i, j, k, e, 2 * f);
          const double a = b.coef.get_area(i, j, k, e, 2 * f);
          const auto at = b.ch.idx(i, j, k, e);
          s[at] += a * (nrm[0] * b.u.x()[at] + nrm[1] * b.v.x()[at] + nrm[2] * b.w.x()[at]);
        }
    }
  }
  return s;
}

}  // namespace

// With constant density and viscosity the gradient of mu vanishes and both residuals equal
// the plain ones with the same single values (same operators).
TEST(StressResidual, ConstantPropertiesGiveThePlainResiduals) {
  test::pnpn_box b(5, 2, 2, 2, true);
  b.mu = 0.013;
  b.rho = 1.7;
  const auto Ax = helm(false);
  run_pressure(b, pnpn_prs_res_cpu_t(), *Ax);
  const vec plain_p = values(b.p_res);
  run_velocity(b, pnpn_vel_res_cpu_t(), *Ax);
  const vec plain_u = values(b.u_res), plain_v = values(b.v_res), plain_w = values(b.w_res);

  test::pnpn_box::poison_scratch(20);
  run_pressure(b, pnpn_prs_res_stress_cpu_t(), *Ax);
  expect_close(values(b.p_res), plain_p, 1e-12);
  run_velocity(b, pnpn_vel_res_stress_cpu_t(), *Ax);
  expect_close(values(b.u_res), plain_u, 1e-12);
  expect_close(values(b.v_res), plain_v, 1e-12);
  expect_close(values(b.w_res), plain_w, 1e-12);
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}

// With u_e = 0 and rhs = 0 the pressure residual is -A p (A weighted pointwise by 1/rho)
// minus bd/dt times the area-weighted normal velocity on the strong velocity facets; the
// coefficients keep h1 = 1/rho, h2 = 0 and the flag off.
TEST(StressResidual, PressureWithoutForcingIsLaplacianAndWallFlux) {
  test::pnpn_box b(5, 2, 2, 2, true);
  for (field_t* f : {&b.u_e, &b.v_e, &b.w_e, &b.f_x, &b.f_y, &b.f_z}) *f = 0.0;
  const auto Ax = helm(false);
  test::pnpn_box::poison_scratch(20);
  run_pressure(b, pnpn_prs_res_stress_cpu_t(), *Ax);
  for (int32_t i = 0; i < b.n; ++i) {
    ASSERT_EQ(b.coef.h1[i], 1.0 / b.rho.x()[i]);
    ASSERT_EQ(b.coef.h2[i], 0.0);
  }
  EXPECT_FALSE(b.coef.ifh2);

  vec ap(b.n);
  Ax->compute(ap.data(), b.p.x(), b.coef, b.ch.msh, b.ch.Xh);
  const vec flux = normal_velocity(b);
  ASSERT_GT(max_abs(flux), 0.0);
  vec expect(b.n);
  for (int32_t i = 0; i < b.n; ++i) expect[i] = -ap[i] - bd / dt * flux[i];
  expect_close(values(b.p_res), expect, 1e-12);
}

// The velocity residual applies the coupled operator as one vector (the full-stress
// operator's single-field path would stop) with h1 = mu and h2 = rho bd/dt point by point.
TEST(StressResidual, VelocityUsesTheCoupledOperatorPointwise) {
  test::pnpn_box b(4, 2, 2, 2, true);
  const auto Ax = helm(true);
  std::unique_ptr<pnpn_vel_res_t> res;
  pnpn_vel_res_stress_factory(res);
  test::pnpn_box::poison_scratch(20);
  run_velocity(b, *res, *Ax);
  for (int32_t i = 0; i < b.n; ++i) {
    ASSERT_EQ(b.coef.h1[i], b.mu.x()[i]);
    ASSERT_EQ(b.coef.h2[i], b.rho.x()[i] * (bd / dt));
  }
  EXPECT_TRUE(b.coef.ifh2);

  vec au(b.n), av(b.n), aw(b.n), gx(b.n), gy(b.n), gz(b.n);
  Ax->compute_vector(au.data(), av.data(), aw.data(), b.u.x(), b.v.x(), b.w.x(), b.coef,
                     b.ch.msh, b.ch.Xh);
  opgrad(gx.data(), gy.data(), gz.data(), b.p.x(), b.coef);
  for (int32_t i = 0; i < b.n; ++i) {
    ASSERT_EQ(b.u_res.x()[i], b.f_x.x()[i] + (-au[i] - gx[i]));
    ASSERT_EQ(b.v_res.x()[i], b.f_y.x()[i] + (-av[i] - gy[i]));
    ASSERT_EQ(b.w_res.x()[i], b.f_z.x()[i] + (-aw[i] - gz[i]));
  }
  bool stopped = false;
  try {
    Ax->compute(au.data(), b.u.x(), b.coef, b.ch.msh, b.ch.Xh);
  } catch (const fatal_error&) {
    stopped = true;
  }
  EXPECT_TRUE(stopped) << "the single-field path stops, so the residual never took it";
}

// A variable viscosity adds -2 S(u_e) grad(mu) to the viscous term: for u_e = (y, 0, 0)
// (curl curl u_e = 0) and mu = x, S has s12 = 1/2 only and the term is (0, -1, 0), so the
// residual equals the plain one of the weak right-hand side (0, B, 0) with no viscosity.
TEST(StressResidual, ViscosityGradientTermOnALinearShear) {
  test::pnpn_box b(5, 2, 2, 2, false);
  b.set(b.u_e, [](double, double y, double) { return y; });
  b.v_e = 0.0;
  b.w_e = 0.0;
  b.set(b.mu, [](double x, double, double) { return x; });
  b.rho = 2.0;
  b.f_x = 0.0;
  b.f_y = 0.0;
  b.f_z = 0.0;
  const auto Ax = helm(false);
  run_pressure(b, pnpn_prs_res_stress_cpu_t(), *Ax);
  const vec stress = values(b.p_res);

  // The plain residual with mu = 0 and the weak right-hand side f = (0, B, 0).
  b.mu = 0.0;
  std::copy(b.coef.B.begin(), b.coef.B.end(), b.f_y.x());
  run_pressure(b, pnpn_prs_res_cpu_t(), *Ax);
  expect_close(stress, values(b.p_res), 1e-10);
}

TEST(StressResidual, FactoriesAndAllocations) {
  std::unique_ptr<pnpn_prs_res_t> prs = std::make_unique<pnpn_prs_res_cpu_t>();
  std::unique_ptr<pnpn_vel_res_t> vel = std::make_unique<pnpn_vel_res_cpu_t>();
  pnpn_prs_res_stress_factory(prs);
  pnpn_vel_res_stress_factory(vel);
  EXPECT_EQ(typeid(*prs), typeid(pnpn_prs_res_stress_cpu_t));
  EXPECT_EQ(typeid(*vel), typeid(pnpn_vel_res_stress_cpu_t));

  test::pnpn_box b(5, 2, 2, 2, true);
  const auto full = helm(true), plain = helm(false);
  run_pressure(b, *prs, *plain);
  run_velocity(b, *vel, *full);
  EXPECT_EQ(test::allocations_in([&] { run_pressure(b, *prs, *plain); }), 0);
  EXPECT_EQ(test::allocations_in([&] { run_velocity(b, *vel, *full); }), 0);
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}
