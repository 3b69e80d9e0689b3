/*
 * Compares the CPU pressure and velocity residuals for exact equality with references assembled
 * here from the shared operators (curl, cdtp, opgrad, Ax). The references and the residuals both
 * write h1, h2 and ifh2 of the box's one coef, so the step-by-step tests compute the reference
 * first, then spoil those settings and the scratch pool before the residual runs. The remaining
 * tests cover zero input, replacement by the factories and allocation.
 */
#include "fluid/bcknd/cpu/pnpn_res_cpu.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "fluid/pnpn_res_fctry.hpp"
#include "gs/gs_ops.hpp"
#include "math/operators.hpp"
#include "registries/scratch_registry.hpp"
#include "support/alloc_counter.hpp"
#include "support/pnpn_fixture.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;
constexpr double bd = 1.5, dt = 0.02;

vec values(const field_t& f) { return vec(f.x(), f.x() + f.size()); }

// The plain pressure residual written out step by step on fields of the test's own; `tail`
// false stops before the boundary terms.
vec pressure_reference(test::pnpn_box& b, const ax_t& Ax, bool tail) {
  const int32_t n = b.n;
  std::array<field_t, 3> T, W;
  field_t K1, K2, pr;
  for (field_t* f : {&T[0], &T[1], &T[2], &W[0], &W[1], &W[2], &K1, &K2, &pr})
    f->init_external_dof(b.ch.dof);
  coef_t& c = b.coef;
  const double rho1 = b.rho.x()[0], mu1 = b.mu.x()[0];
  for (int32_t i = 0; i < n; ++i) {
    c.h1[i] = 1.0 / rho1;
    c.h2[i] = 0.0;
  }
  c.ifh2 = false;
  // T receives the curl of the extrapolated velocity and W the curl of that; K1 and K2 are only
  // work space.
  curl(T[0], T[1], T[2], b.u_e, b.v_e, b.w_e, K1, K2, c);
  curl(W[0], W[1], W[2], T[0], T[1], T[2], K1, K2, c);
  const field_t* F[3] = {&b.f_x, &b.f_y, &b.f_z};
  // Only the curl term is multiplied by B, the forcing enters as it stands. Results are compared
  // bit for bit, so the order of these operations matters.
  for (int k = 0; k < 3; ++k)
    for (int32_t i = 0; i < n; ++i)
      T[k].x()[i] = F[k]->x()[i] / rho1 - (mu1 / rho1) * W[k].x()[i] * c.B[i];
  // The sum over shared points runs between the two rotations: flag 1 goes before it and flag 0
  // after it.
  rotate_cyc_r4(T[0].x(), T[1].x(), T[2].x(), 1, c);
  b.ch.gs.op_r3(T[0].x(), T[1].x(), T[2].x(), n, GS_OP_ADD);
  rotate_cyc_r4(T[0].x(), T[1].x(), T[2].x(), 0, c);
  for (int k = 0; k < 3; ++k)
    for (int32_t i = 0; i < n; ++i) T[k].x()[i] = T[k].x()[i] * c.Binv[i];
  // The double curl in W has been used up by now, so W is reused for the three divergence
  // contributions.
  cdtp(W[0].x(), T[0].x(), c.drdx.data(), c.dsdx.data(), c.dtdx.data(), c);
  cdtp(W[1].x(), T[1].x(), c.drdy.data(), c.dsdy.data(), c.dtdy.data(), c);
  cdtp(W[2].x(), T[2].x(), c.drdz.data(), c.dsdz.data(), c.dtdz.data(), c);
  Ax.compute(pr.x(), b.p.x(), c, b.ch.msh, b.ch.Xh);
  double* r = pr.x();
  for (int32_t i = 0; i < n; ++i) r[i] = -r[i] + W[0].x()[i] + W[1].x()[i] + W[2].x()[i];
  if (!tail) return values(pr);
  // W still holds the divergence terms; clearing it makes points that apply_surfvec leaves alone
  // contribute zero. The symmetry term reads T, so it must come before T is cleared for the
  // Dirichlet term.
  for (auto& f : W) f = 0.0;
  b.sym.apply_surfvec(W[0].x(), W[1].x(), W[2].x(), T[0].x(), T[1].x(), T[2].x(), n);
  const double dtbd = bd / dt;
  for (auto& f : T) f = 0.0;
  b.dir.apply_surfvec(T[0].x(), T[1].x(), T[2].x(), b.u.x(), b.v.x(), b.w.x(), n);
  for (int32_t i = 0; i < n; ++i)
    r[i] = r[i] - dtbd * (T[0].x()[i] + T[1].x()[i] + T[2].x()[i]) -
           (W[0].x()[i] + W[1].x()[i] + W[2].x()[i]);
  return values(pr);
}

// The plain velocity residual written out step by step.
std::array<vec, 3> velocity_reference(test::pnpn_box& b, const ax_t& Ax) {
  const int32_t n = b.n;
  coef_t& c = b.coef;
  const double rho1 = b.rho.x()[0], mu1 = b.mu.x()[0];
  // h2 is (rho1 * bd) / dt, about 75 * rho1 with the constants above; the velocity test repeats
  // the same expression to get the same rounding.
  for (int32_t i = 0; i < n; ++i) {
    c.h1[i] = mu1;
    c.h2[i] = rho1 * bd / dt;
  }
  c.ifh2 = true;
  std::array<vec, 3> r{vec(n), vec(n), vec(n)}, g{vec(n), vec(n), vec(n)};
  const field_t* U[3] = {&b.u, &b.v, &b.w};
  const field_t* F[3] = {&b.f_x, &b.f_y, &b.f_z};
  // r first holds the operator applied to the velocity; the last loop turns it into forcing minus
  // that minus the pressure gradient.
  for (int k = 0; k < 3; ++k) Ax.compute(r[k].data(), U[k]->x(), c, b.ch.msh, b.ch.Xh);
  opgrad(g[0].data(), g[1].data(), g[2].data(), b.p.x(), c);
  for (int k = 0; k < 3; ++k)
    for (int32_t i = 0; i < n; ++i) r[k][i] = F[k]->x()[i] + (-r[k][i] - g[k][i]);
  return r;
}

void run_pressure(test::pnpn_box& b, const pnpn_prs_res_t& res, const ax_t& Ax) {
  b.pressure_residual(res, Ax, bd, dt);
}

void run_velocity(test::pnpn_box& b, const pnpn_vel_res_t& res, const ax_t& Ax) {
  b.velocity_residual(res, Ax, bd, dt);
}

std::unique_ptr<ax_t> plain_operator() {
  std::unique_ptr<ax_t> Ax;
  ax_helm_factory(Ax, false);
  return Ax;
}

}  // namespace

// On a deformed box with stale (NaN) scratch contents, the pressure residual equals the
// transcription bit for bit, with and without boundary facets (without them the boundary
// steps change nothing); density and viscosity are the first point's values.
TEST(PnpnResidual, PressureMatchesStepsInOrder) {
  for (bool facets : {true, false}) {
    SCOPED_TRACE(facets ? "with facets" : "without facets");
    test::pnpn_box b(5, 3, 2, 2, true, facets);
    // Without any masked point the run with facets would say nothing about the boundary terms.
    if (facets) ASSERT_GT(b.dir.unique_mask[0] + b.sym.unique_mask[0], 0);
    const auto Ax = plain_operator();
    std::unique_ptr<pnpn_prs_res_t> res;
    pnpn_prs_res_factory(res);
    const vec ref = pressure_reference(b, *Ax, facets);
    // The reference left the right coefficients behind; overwriting them shows that the residual
    // sets h1, h2 and ifh2 itself.
    for (int32_t i = 0; i < b.n; ++i) b.coef.h1[i] = b.coef.h2[i] = 7.0;
    b.coef.ifh2 = true;
    test::pnpn_box::poison_scratch(12);
    run_pressure(b, *res, *Ax);
    EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
    // NaN equals nothing, itself included, so a stale scratch value that reaches the result fails
    // here.
    for (int32_t i = 0; i < b.n; ++i) {
      ASSERT_EQ(b.p_res.x()[i], ref[i]) << i;
      ASSERT_EQ(b.coef.h1[i], 1.0 / b.rho.x()[0]);
      ASSERT_EQ(b.coef.h2[i], 0.0);
    }
    EXPECT_FALSE(b.coef.ifh2);
  }
}

TEST(PnpnResidual, VelocityMatchesStepsInOrder) {
  test::pnpn_box b(6, 2, 2, 2, true);
  const auto Ax = plain_operator();
  std::unique_ptr<pnpn_vel_res_t> res;
  pnpn_vel_res_factory(res);
  const auto ref = velocity_reference(b, *Ax);
  for (int32_t i = 0; i < b.n; ++i) b.coef.h1[i] = b.coef.h2[i] = -3.0;
  b.coef.ifh2 = false;
  test::pnpn_box::poison_scratch(12);
  run_velocity(b, *res, *Ax);
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
  const field_t* out[3] = {&b.u_res, &b.v_res, &b.w_res};
  for (int k = 0; k < 3; ++k)
    for (int32_t i = 0; i < b.n; ++i) ASSERT_EQ(out[k]->x()[i], ref[k][i]) << k << " " << i;
  for (int32_t i = 0; i < b.n; ++i) {
    ASSERT_EQ(b.coef.h1[i], b.mu.x()[0]);
    ASSERT_EQ(b.coef.h2[i], b.rho.x()[0] * bd / dt);
  }
  EXPECT_TRUE(b.coef.ifh2);
}

// All of u, v, w, u_e, v_e, w_e, p and the right-hand side zero give zero residuals, with
// stale scratch contents.
TEST(PnpnResidual, ZeroInputsGiveZeroResiduals) {
  test::pnpn_box b(4, 2, 2, 1, true);
  b.fill_all(0.0);
  // Nonzero start values reveal a residual that is never written.
  b.p_res = 5.0;
  b.u_res = 5.0;
  b.v_res = 5.0;
  b.w_res = 5.0;
  const auto Ax = plain_operator();
  test::pnpn_box::poison_scratch(12);
  run_pressure(b, pnpn_prs_res_cpu_t(), *Ax);
  run_velocity(b, pnpn_vel_res_cpu_t(), *Ax);
  // A result of -0.0 passes too, since it compares equal to 0.0.
  for (const field_t* f : {&b.p_res, &b.u_res, &b.v_res, &b.w_res})
    for (int32_t i = 0; i < b.n; ++i) ASSERT_EQ(f->x()[i], 0.0);
}

namespace {
// Shared by both counting types below, so the test resets it before creating them.
int destroyed = 0;
struct counted_prs : pnpn_prs_res_cpu_t {
  ~counted_prs() override { ++destroyed; }
};
struct counted_vel : pnpn_vel_res_cpu_t {
  ~counted_vel() override { ++destroyed; }
};
}  // namespace

// A factory call on a filled slot releases the old residual and makes the CPU variant.
TEST(PnpnResidual, FactoryReplacesTheHeldObject) {
  destroyed = 0;
  std::unique_ptr<pnpn_prs_res_t> prs = std::make_unique<counted_prs>();
  std::unique_ptr<pnpn_vel_res_t> vel = std::make_unique<counted_vel>();
  pnpn_prs_res_factory(prs);
  pnpn_vel_res_factory(vel);
  EXPECT_EQ(destroyed, 2);
  // typeid demands the exact type: a counted_prs still in the slot would fail here, though a
  // dynamic_cast to its base would accept it.
  EXPECT_EQ(typeid(*prs), typeid(pnpn_prs_res_cpu_t));
  EXPECT_EQ(typeid(*vel), typeid(pnpn_vel_res_cpu_t));
  std::unique_ptr<pnpn_prs_res_t> empty;
  pnpn_prs_res_factory(empty);
  EXPECT_NE(dynamic_cast<pnpn_prs_res_cpu_t*>(empty.get()), nullptr);
}

// After a warm-up pass that fills the scratch pool, neither residual allocates.
TEST(PnpnResidual, AllocatesNothing) {
  test::pnpn_box b(5, 2, 2, 2, true);
  const auto Ax = plain_operator();
  const pnpn_prs_res_cpu_t prs;
  const pnpn_vel_res_cpu_t vel;
  // Both residuals run once, so that scratch fields either of them needs exist before counting
  // starts.
  run_pressure(b, prs, *Ax);
  run_velocity(b, vel, *Ax);
  EXPECT_EQ(test::allocations_in([&] { run_pressure(b, prs, *Ax); }), 0);
  EXPECT_EQ(test::allocations_in([&] { run_velocity(b, vel, *Ax); }), 0);
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}
