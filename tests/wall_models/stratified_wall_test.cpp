// The stratified wall laws: regime choice, the Obukhov-length iteration, the bulk Richardson
// fluxes, the configuration and its checks, and the shared constant "bc_value".
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/time_state.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "wall_models/bcknd/cpu/most_cpu.hpp"
#include "wall_models/bcknd/cpu/richardson_cpu.hpp"
#include "wall_models/most.hpp"
#include "wall_models/richardson.hpp"
#include "wall_models/wall_model_fctry.hpp"
#include "stratified_fixture.hpp"

using namespace vork;
using test::down;
using test::strat_box;
using test::strat_entry;
using test::strat_point;

namespace {

enum class regime { neutral, stable, convective };

// One row sets up a single wall point; kernel outputs are compared with the expected Richardson
// number and the expected law. The rows at exactly 1e-4 and just above it (1.0001e-4) pin down
// that the threshold itself still counts as neutral.
struct regime_row {
  const char* name;
  double Ri;      // expected bulk Richardson number
  bool neumann;   // given flux 0 instead of a wall temperature
  regime expect;
};

// Ri = g (Ti - Tw)/Ti with h = U = 1, Ti = 2 and Tw = 2 -+ 1: exact in binary for g = 2|Ri|.
const std::vector<regime_row> regime_rows = {
    {"zero", 0.0, false, regime::neutral},
    {"+1e-4", 1e-4, false, regime::neutral},
    {"-1e-4", -1e-4, false, regime::neutral},
    {"+1.0001e-4", 1.0001e-4, false, regime::stable},
    {"-1.0001e-4", -1.0001e-4, false, regime::convective},
    {"0.1", 0.1, false, regime::stable},
    {"-0.1", -0.1, false, regime::convective},
    {"neumann 0", 0.0, true, regime::neutral},
};

// The point has speed 1, sampling temperature 2 and height 1, the values that make the expected
// Richardson numbers exact.
struct regime_result {
  strat_point pt{1.0, 2.0, 1.0};
  std::string out;  // standard output of the kernel (warnings)
};

// Both kernels take the same view and parameters, so one runner serves both laws and they are held
// to identical inputs.
template <class Kernel>
regime_result run_regime(const regime_row& r, Kernel kernel) {
  regime_result res;
  stratified_params_t p;
  p.kappa = 0.4;
  p.z0 = p.z0h = 0.01;
  p.Pr = 1.0;
  // Gravity sets the size of Ri and the wall temperature its sign. For Ri = 0.1, g is 0.2 and Tw
  // is 1, giving 0.2 * (2 - 1) / 2 = 0.1; for Ri = -0.1, Tw is 3. A zero row keeps normal gravity,
  // because 2|Ri| would switch gravity off, and is neutral through Tw = Ti or through a zero flux.
  p.g = down(r.Ri == 0.0 ? 9.81 : 2.0 * std::abs(r.Ri));
  p.bc = r.neumann ? temp_bc_t::neumann : temp_bc_t::dirichlet;
  p.bc_value = r.neumann ? 0.0 : (r.Ri > 0.0 ? 1.0 : r.Ri < 0.0 ? 3.0 : 2.0);
  test::stdio_capture cap;
  // The view from wall() holds pointers into res.pt, so the kernel writes its results straight
  // into the object returned here. The view is a temporary that ends with the call, so copying res
  // afterwards leaves no stale pointers in use.
  kernel(res.pt.wall(), p);
  res.out = cap.finish().out;
  return res;
}

// The caller passes the neutral length because the two laws report different values for it. All
// other expectations are common to both.
void check_regime(const regime_row& r, const regime_result& res, double neutral_L) {
  SCOPED_TRACE(r.name);
  const strat_point& pt = res.pt;
  // The neutral log law kappa U / ln(h/z0), here 0.4 / ln(100), about 0.0869. It is also the
  // dividing line for the other regimes: stable air must give less friction, convective air more.
  const double neutral = 0.4 * 1.0 / std::log(1.0 / 0.01);
  EXPECT_EQ(pt.Ri[0], r.Ri);
  switch (r.expect) {
    case regime::neutral:
      EXPECT_EQ(pt.ustar[0], neutral);
      EXPECT_EQ(pt.L[0], neutral_L);
      EXPECT_EQ(res.out.find("WARNING"), std::string::npos) << res.out;
      break;
    case regime::stable:
      EXPECT_LT(pt.ustar[0], neutral);
      EXPECT_GT(pt.L[0], 0.0);
      EXPECT_LT(pt.q[0], 0.0);  // the wall is colder
      break;
    case regime::convective:
      EXPECT_GT(pt.ustar[0], neutral);
      EXPECT_LT(pt.L[0], 0.0);
      EXPECT_GT(pt.q[0], 0.0);
      break;
  }
  if (r.neumann) EXPECT_EQ(pt.q[0], 0.0);
  // The flow runs along x, so the whole stress -rho u*^2 lands in the x component, with the
  // fixture's density of 1.2.
  EXPECT_DOUBLE_EQ(pt.tau[0], -pt.ustar[0] * pt.ustar[0] * 1.2);
  EXPECT_EQ(pt.magu[0], 1.0);
  EXPECT_EQ(pt.ti[0], 2.0);
}

}  // namespace

// ---- Regimes ---------------------------------------------------------------------------------

TEST(MostRegime, StrictThresholdsChooseTheLawsNeutralGivesTheLogLawAndNoLength) {
  for (const regime_row& r : regime_rows)
    check_regime(r, run_regime(r, most_compute_cpu), 0.0);
}

// The Richardson kernel reports a neutral point with the large finite length 1e10, where the MOST
// kernel reports 0. Code that reads L_ob has to know which model wrote it.
TEST(RichardsonRegime, StrictThresholdsChooseTheLawsNeutralGivesTheLogLawAndLength1e10) {
  for (const regime_row& r : regime_rows)
    check_regime(r, run_regime(r, richardson_compute_cpu), 1e10);
}

TEST(MostRegime, SpeedBelowTheFloorUsesTheFloorAndKeepsTheDirection) {
  strat_point pt(1e-9, 300.0, 0.5);
  pt.w[2] = 1e-9;  // tangential (1e-9, 0, 1e-9), |.| below 1e-6
  stratified_params_t p;
  p.z0 = p.z0h = 0.01;
  p.g = down(9.81);
  p.bc_value = 300.0;
  most_compute_cpu(pt.wall(), p);
  EXPECT_EQ(pt.magu[0], 1e-6);
  const double ustar = 0.4 * 1e-6 / std::log(50.0);
  EXPECT_DOUBLE_EQ(pt.ustar[0], ustar);
  // The direction is the raw velocity divided by the floored speed, so it is not a unit vector
  // here: each component is 1e-9 / 1e-6 = 1e-3. The stress therefore fades out smoothly as the
  // flow stops instead of keeping the full size that belongs to the floor speed.
  EXPECT_DOUBLE_EQ(pt.tau[0], -ustar * ustar * 1.2 * 1e-9 / 1e-6);
  EXPECT_EQ(pt.tau[0], pt.tau[2]);
  EXPECT_EQ(pt.tau[1], 0.0);
}

// ---- The Obukhov length ----------------------------------------------------------------------

namespace {

// A length to be recovered and the kind of wall condition under which the point is built.
struct manufactured {
  bool dirichlet;
  double L;
};

// The state of one point whose bulk Richardson number is that of Obukhov length `L`.
struct mo_state {
  strat_point pt;
  stratified_params_t p;
  double Ri;
  // Works backwards from the wanted answer: the reference laws turn L into a Richardson number,
  // and that number is turned into the wall value which produces it. A kernel fed with this state
  // must iterate back to L.
  mo_state(bool dirichlet, double L, double h = 1.0, double z0 = 0.01, double z0h = 0.002,
           double Pr = 0.8)
      : pt(3.0, 300.0, h) {
    p.kappa = 0.4;
    p.z0 = z0;
    p.z0h = z0h;
    p.Pr = Pr;
    p.g = down(9.81);
    Ri = test::ref_ri(dirichlet, h, L, z0, z0h, Pr);
    const double U = 3.0, Ti = 300.0;
    p.bc = dirichlet ? temp_bc_t::dirichlet : temp_bc_t::neumann;
    // Inverts the definition of Ri for the wall value. For a given temperature Ri = g h (Ti - Tw)
    // / (Ti U^2), so Ri = 0.01 at h = 1 gives Tw = 300 - 27 / 9.81, about 297.25. For a given flux
    // Ri = -g h Pr q / (Ti kappa^2 U^3), which does contain Pr, unlike the flux form of the
    // Richardson model.
    p.bc_value = dirichlet ? Ti - Ri * Ti * U * U / (9.81 * h)
                           : -Ri * Ti * p.kappa * p.kappa * U * U * U / (9.81 * h * Pr);
  }
};

// Newton's method on F(L) = Ri - Pr G(L) as the model documents it; `halve` keeps the sign of
// a step that leaves it by halving L.
struct ref_newton {
  double L;
  int count;
};
// An independent copy of the iteration, used to compare step counts as well as the final length.
// With halve false, a step across zero is mirrored back by its absolute value instead.
ref_newton obukhov_reference(const mo_state& s, bool halve) {
  const bool dir = s.p.bc == temp_bc_t::dirichlet;
  const double h = s.pt.h[0];
  // Prandtl number 1 is passed so that G is free of it; the factor Pr is applied once, in F and D
  // below.
  auto G = [&](double L) { return test::ref_ri(dir, h, L, s.p.z0, s.p.z0h, 1.0); };
  const double sigma = s.Ri > 0.0 ? 1.0 : -1.0;
  // The start h/Ri has the sign of Ri and hence the right side of neutral. The previous value 1e10
  // is a dummy, far enough from the starts used here that the loop is entered.
  double L = h / s.Ri, L_prev = 1e10;
  int count = 0;
  while (std::abs(L_prev - L) / std::abs(L) > 1e-3 && count < 50) {
    L_prev = L;
    ++count;
    // The offset is relative and carries the sign of L, so L - d and L + d stay on the same side
    // of zero and both samples use the same branch of the stability functions.
    const double d = 1e-3 * L;
    const double F = s.Ri - s.p.Pr * G(L);
    // Central difference of F, not of G: F falls where Pr G rises, which is why the sample at L -
    // d comes first.
    const double D = s.p.Pr * (G(L - d) - G(L + d)) / (2.0 * d);
    double L_new = L - F / D;
    // From L = 100 a step to -30 becomes 50 here, while the plain variant turns it into 30 through
    // the absolute value in the next line.
    if (halve && L_new * sigma <= 0.0) L_new = 0.5 * L;
    // The magnitude is kept within 1e-8 and 1e8 and the sign of Ri is put back, so an iterate can
    // neither reach zero nor change regime.
    L = sigma * std::min(std::max(std::abs(L_new), 1e-8), 1e8);
  }
  return {L, count};
}

}  // namespace

// Each wall condition is tried on both sides of neutral, with lengths from strong to weak
// stratification. Tolerances of 1e-3 match the relative change at which the iteration stops;
// tighter ones would test the stopping rule rather than the law.
TEST(MostObukhov, ManufacturedStableAndConvectiveStatesGiveBackTheirLength) {
  for (const manufactured& m : std::vector<manufactured>{{true, 20.0},
                                                         {true, 200.0},
                                                         {true, -10.0},
                                                         {true, -300.0},
                                                         {false, 5.0},
                                                         {false, 60.0},
                                                         {false, -3.0},
                                                         {false, -50.0}}) {
    SCOPED_TRACE(std::string(m.dirichlet ? "dirichlet " : "neumann ") + std::to_string(m.L));
    mo_state s(m.dirichlet, m.L);
    // At or below this threshold the kernel would take the neutral branch and report no length, so
    // the remaining checks would say nothing about the iteration.
    ASSERT_GT(std::abs(s.Ri), 1e-4);
    const most_status_t st = most_compute_cpu(s.pt.wall(), s.p);
    EXPECT_FALSE(st.dfdl_zero);
    EXPECT_GT(st.iterations, 0);
    EXPECT_LE(st.iterations, 50);
    EXPECT_NEAR(s.pt.L[0], m.L, 1e-3 * std::abs(m.L));
    EXPECT_NEAR(s.pt.Ri[0], s.Ri, 1e-12 * std::abs(s.Ri));
    const double ustar = 0.4 * 3.0 / test::ref_sm(1.0, m.L, 0.01);
    EXPECT_NEAR(s.pt.ustar[0], ustar, 1e-3 * ustar);
    if (m.dirichlet) {
      // The flux law (kappa/Pr) u* (Tw - Ti) / S_h, evaluated at the exact length with the thermal
      // roughness 0.002, which differs from z0 so that mixing up the two would show.
      const double q = (0.4 / 0.8) * ustar * (s.p.bc_value - 300.0) / test::ref_sh(1.0, m.L, 0.002);
      EXPECT_NEAR(s.pt.q[0], q, 1e-3 * std::abs(q));
    } else {
      EXPECT_EQ(s.pt.q[0], s.p.bc_value);
    }
    EXPECT_DOUBLE_EQ(s.pt.tau[0], -s.pt.ustar[0] * s.pt.ustar[0] * 1.2);
  }
}

// Near neutral G behaves like a/L, so a plain step from L0 lands at 2 L0 - L0^2/L. Here L0 is
// about 6900 and the root 1500, which puts the step near -18000, far on the wrong side.
TEST(MostObukhov, ANewtonStepThatLeavesTheSignHalvesTheLength) {
  // Weakly stable, h/z0 = 100: from L = h/Ri the plain step lands on the convective side.
  mo_state s(true, 1500.0, 1.0, 0.01, 0.01, 1.0);
  const bool dir = true;
  auto G = [&](double L) { return test::ref_ri(dir, 1.0, L, 0.01, 0.01, 1.0); };
  const double L0 = 1.0 / s.Ri, d = 1e-3 * L0;
  const double first = L0 - (s.Ri - G(L0)) / ((G(L0 - d) - G(L0 + d)) / (2.0 * d));
  // Precondition of the test: unless the first plain step crosses zero, the halving rule is not
  // exercised.
  ASSERT_LT(first, 0.0);
  const ref_newton halved = obukhov_reference(s, true);
  const ref_newton plain = obukhov_reference(s, false);
  const most_status_t st = most_compute_cpu(s.pt.wall(), s.p);
  // The exact step count, together with the length to 1e-9, ties the kernel to the halving path
  // and not just to the same root.
  EXPECT_EQ(st.iterations, halved.count);
  EXPECT_NEAR(s.pt.L[0], halved.L, 1e-9 * halved.L);
  // Guards the comparison itself: if both variants agreed, a kernel without halving would pass as
  // well.
  EXPECT_TRUE(plain.count != halved.count || std::abs(plain.L - halved.L) > 1e-6 * halved.L);
  EXPECT_NEAR(s.pt.L[0], 1500.0, 1.5);
}

TEST(MostObukhov, VeryWeakStratificationClampsAt1e8AndWarnsPerPoint) {
  // The length of this state is 2e8: the iteration stops on the bound.
  mo_state s(true, 2e8, 1e6, 1e4, 1e4, 5.0);
  // Height 1e6 and roughness 1e4 keep h/z0 at 100 while making h/L large enough to matter: Ri is
  // about 0.025 / 4.63 = 0.0054. With h = 1 a length of 2e8 would fall below the neutral threshold
  // and the bound would not be reached.
  ASSERT_GT(s.Ri, 1e-4);
  test::stdio_capture cap;
  most_compute_cpu(s.pt.wall(), s.p);
  const std::string out = cap.finish().out;
  EXPECT_EQ(s.pt.L[0], 1e8);
  EXPECT_NE(out.find("Obukhov length did not converge (MOST wall model)"), std::string::npos)
      << out;
  // A converged length inside the bounds gives no warning.
  mo_state fine(true, 200.0);
  test::stdio_capture quiet;
  most_compute_cpu(fine.pt.wall(), fine.p);
  EXPECT_EQ(quiet.finish().out.find("WARNING"), std::string::npos);
}

TEST(MostObukhov, AVanishingDerivativeEndsTheEvaluationAndIsReported) {
  // A tiny Prandtl number flattens F(L) = Ri - Pr G(L).
  mo_state s(true, 50.0, 1.0, 0.01, 0.002, 1e-30);
  // The constructor scales Ri with Pr, so at Pr = 1e-30 it would yield a wall at 300 and a neutral
  // point. A wall at 299 gives Ri = 9.81 / (300 * 9), about 0.0036, and the iteration is entered.
  s.p.bc_value = 299.0;
  // A marker no computed friction velocity can equal, since a speed is not negative. Finding it
  // afterwards shows that the kernel left before writing its results.
  s.pt.ustar[0] = -1.0;
  const most_status_t st = most_compute_cpu(s.pt.wall(), s.p);
  EXPECT_TRUE(st.dfdl_zero);
  EXPECT_EQ(st.iterations, 1);
  EXPECT_EQ(s.pt.ustar[0], -1.0);  // the point is left as it was
}

// ---- Bulk Richardson fluxes ------------------------------------------------------------------

namespace {

struct rich_constants {
  double Cm, Ch, R, Am, Ah;
};
// The law computes in double but with constants rounded to single precision first, so 7.4 enters
// as 7.400000095. The relative shift of about 1e-8 is far above the tolerance used below.
const rich_constants as_floats = {double(7.4f), double(5.3f), double(0.74f), double(0.17f),
                                  double(0.145f)};
const rich_constants as_written = {7.4, 5.3, 0.74, 0.17, 0.145};

// u*^2 and q of a given wall temperature, from the tables of the law.
std::array<double, 2> rich_reference(const rich_constants& c, double U, double Ri, double h,
                                     double z0, double z0h, double kappa, double Pr, double Ti,
                                     double Tw) {
  // Momentum and heat use separate roughness lengths, hence two logarithms; swapping them would go
  // unnoticed if z0 and z0h were equal.
  const double lm = std::log(h / z0), lh = std::log(h / z0h);
  const double am = kappa / lm, ah = kappa / lh;
  if (Ri < 0.0) {
    const double cm = 2.0 * c.Cm * am * am * std::sqrt(h / z0);
    const double ch = 2.0 * c.Ch * ah * ah * std::sqrt(h / z0h);
    // Ri is negative here, so the bracket exceeds 1 and raises the neutral value. The square root
    // in the denominator damps the growth for strongly convective states.
    const double u2 = am * am * U * U * (1.0 - 2.0 * Ri / (1.0 + cm * std::sqrt(-Ri)));
    // The heat flux is scaled by 1/R in this branch and does not use Pr, whereas the stable branch
    // divides by Pr.
    const double q = (ah * ah / c.R) * U * (Tw - Ti) * (1.0 - 2.0 * Ri / (1.0 + ch * std::sqrt(-Ri)));
    return {u2, q};
  }
  // Each relation is divided by its value at zero, which cancels Am and Ah. At Ri = 0.25 the
  // momentum factor is 0.25 + 0.75 / 2 = 0.625 and the heat factor -0.5, whatever the constants
  // are.
  auto ftau = [&](double r) { return c.Am * (0.25 + 0.75 / (1.0 + 4.0 * r)); };
  auto fth = [&](double r) { return -c.Ah / (1.0 + 4.0 * r); };
  const double u2 = kappa * kappa * U * U / (lm * lm) * ftau(Ri) / ftau(0.0);
  const double q = std::sqrt(u2) * kappa * ((Ti - Tw) / lh) * fth(Ri) / std::abs(fth(0.0)) / Pr;
  return {u2, q};
}

}  // namespace

TEST(RichardsonFluxes, SinglePrecisionConstantsInDoubleStableAndConvective) {
  EXPECT_EQ(as_floats.Cm, 7.400000095367432);
  EXPECT_EQ(as_floats.Ch, 5.300000190734863);
  EXPECT_EQ(as_floats.R, 0.7400000095367432);
  EXPECT_EQ(as_floats.Am, 0.17000000178813934);
  EXPECT_EQ(as_floats.Ah, 0.14499999582767487);
  struct row {
    double Tw;  // Ti = 300 at the sampling point
    double U;
  };
  // The first two walls are colder than the air at 300 and take the stable branch, the last two
  // are warmer and take the convective one.
  for (const row& r : std::vector<row>{{298.0, 2.0}, {280.0, 1.0}, {305.0, 2.0}, {330.0, 0.5}}) {
    SCOPED_TRACE(r.Tw);
    strat_point pt(r.U, 300.0, 0.8);
    stratified_params_t p;
    p.kappa = 0.41;
    p.z0 = 0.01;
    p.z0h = 0.002;
    p.Pr = 0.7;
    p.g = down(9.81);
    p.bc_value = r.Tw;
    richardson_compute_cpu(pt.wall(), p);
    // The reference takes the kernel's own Ri, so this test isolates the flux formulas from the
    // computation of Ri.
    const double Ri = pt.Ri[0];
    ASSERT_GT(std::abs(Ri), 1e-4);
    const auto ref = rich_reference(as_floats, r.U, Ri, 0.8, 0.01, 0.002, 0.41, 0.7, 300.0, r.Tw);
    const double u2 = pt.ustar[0] * pt.ustar[0];
    EXPECT_NEAR(u2, ref[0], 1e-14 * ref[0]);
    EXPECT_NEAR(pt.q[0], ref[1], 1e-14 * std::abs(ref[1]));
    // Single and decimal constants can be told apart only in the convective branch, because in the
    // stable one they cancel up to rounding.
    if (Ri < 0.0) {
      // The decimal constants give other last digits.
      const auto dec = rich_reference(as_written, r.U, Ri, 0.8, 0.01, 0.002, 0.41, 0.7, 300.0, r.Tw);
      EXPECT_GT(std::abs(pt.q[0] - dec[1]), 1e-10 * std::abs(dec[1]));
      EXPECT_GT(u2, 0.41 * 0.41 * r.U * r.U / std::pow(std::log(80.0), 2));
    } else {
      // The closed forms the stable relations reduce to.
      const double lm = std::log(80.0), lh = std::log(400.0);
      const double cu2 = 0.41 * 0.41 * r.U * r.U * (0.25 + 0.75 / (1.0 + 4.0 * Ri)) / (lm * lm);
      const double cq = 0.41 * pt.ustar[0] * (r.Tw - 300.0) / ((1.0 + 4.0 * Ri) * lh * 0.7);
      EXPECT_NEAR(u2, cu2, 1e-12 * cu2);
      EXPECT_NEAR(pt.q[0], cq, 1e-12 * std::abs(cq));
    }
    // The length is built from the wall temperature, not from the temperature at the sampling
    // point.
    EXPECT_NEAR(pt.L[0], -u2 * pt.ustar[0] * r.Tw / (0.41 * 9.81 * pt.q[0]), 1e-12 * std::abs(pt.L[0]));
  }
}

TEST(RichardsonFluxes, GivenFluxRichardsonNumberWithoutPrAndDerivedWallTemperature) {
  struct row {
    double U, q, Pr, z0h;
  };
  // The first two rows differ in Pr alone and must give the same Ri. The fourth has a negative
  // z0h, which selects the computed thermal roughness. The last is at rest: its flux is tiny
  // because U^3 is 1e-18 at the speed floor, and Ri still comes out near 1e-3, a stable point.
  for (const row& r : std::vector<row>{{2.0, -0.05, 1.0, 0.01},
                                       {2.0, -0.05, 2.0, 0.01},
                                       {1.5, 0.2, 0.7, 0.003},
                                       {1.5, 0.2, 0.7, -0.1},
                                       {0.0, -1e-20, 0.7, 0.01}}) {
    SCOPED_TRACE(r.U);
    SCOPED_TRACE(r.Pr);
    SCOPED_TRACE(r.z0h);
    strat_point pt(r.U, 300.0, 0.5, 310.0);
    stratified_params_t p;
    p.z0 = 0.01;
    p.z0h = r.z0h;
    p.Pr = r.Pr;
    p.g = down(9.81);
    p.bc = temp_bc_t::neumann;
    p.bc_value = r.q;
    richardson_compute_cpu(pt.wall(), p);
    const double U = std::max(r.U, 1e-6);
    EXPECT_EQ(pt.Ri[0], -9.81 * 0.5 * r.q / (300.0 * 0.4 * 0.4 * U * U * U));
    EXPECT_EQ(pt.q[0], r.q);
    const double un = 0.4 * U / std::log(50.0);
    // A negative z0h is a coefficient, not a length: z0h = z0 exp(c sqrt(Re)), with Re from the
    // neutral friction velocity, z0 and the fixture's rho and mu. For U = 1.5 and c = -0.1, Re is
    // about 184 and the roughness about 0.0026.
    const double z0h = r.z0h >= 0.0 ? r.z0h : 0.01 * std::exp(r.z0h * std::sqrt(un * 0.01 * 1.2 / 1e-5));
    // The friction velocity is floored at 1e-6 in the divisor. In the row at rest it is about 1e-7
    // or less, so the floor is what sets the result there.
    const double Tw = 300.0 - r.Pr * r.q * std::log(0.5 / z0h) / (0.4 * std::max(pt.ustar[0], 1e-6));
    const double us = pt.ustar[0];
    EXPECT_NEAR(pt.L[0], -us * us * us * Tw / (0.4 * 9.81 * r.q), 1e-12 * std::abs(pt.L[0]));
    EXPECT_EQ(pt.ts[0], 310.0);  // the temperature field at the wall, not the derived value
  }
}

// ---- Configuration ---------------------------------------------------------------------------

namespace {

// Per model: its name in the configuration, its name in the log, and the prefix of its set-up
// errors.
struct model_kind {
  const char* name;
  const char* log_name;
  const char* prefix;
};
const model_kind kinds[] = {{"most", "MOST", "MOST WM: "},
                            {"richardson", "Richardson", "Richardson WM: "}};

}  // namespace

TEST(WallModelConfig, TheSectionWallModelAndTheDefaultsWrittenBack) {
  strat_box b(1, 1, 1, 3);
  for (const model_kind& k : kinds) {
    SCOPED_TRACE(k.name);
    test::scoped_env env;
    env.clear_log_variables();
    json_file j = strat_entry(k.name);
    // partial_init is handed the scheme name inside the JSON, while init and the factory receive
    // it as an argument.
    j["scheme_name"] = "fluid";
    std::unique_ptr<wall_model_t> m;
    wall_model_allocator(m, k.name);
    test::log_capture log;
    m->partial_init(b.box.coef, j);
    const std::string text = log.finish();
    const std::vector<std::string> lines = {
        std::string("Model : ") + k.log_name, "scalar_name : T", "bc_type : dirichlet",
        "bc_value :   0.2900000E+03", "kappa :   0.4000000E+00", "z0 :   0.1000000E-01",
        "z0h :   0.1000000E-01", "Pr :   0.1000000E+01",
        "g :   0.0000000E+00   0.0000000E+00  -0.9810000E+01\n"};
    std::size_t at = text.find("Wall model");
    ASSERT_NE(at, std::string::npos) << text;
    for (const std::string& line : lines) {
      // Each search starts at the previous match, so the lines must appear in this order and after
      // the section title.
      const std::size_t next = text.find(line, at);
      EXPECT_NE(next, std::string::npos) << line << "\n" << text;
      at = next;
    }
    // The entry leaves out these keys, so their presence shows that set-up writes defaults into
    // the caller's JSON. The default of z0h is the configured z0, not a fixed number.
    EXPECT_EQ(j.at("kappa").get<double>(), 0.4);
    EXPECT_EQ(j.at("Pr").get<double>(), 1.0);
    EXPECT_EQ(j.at("z0h").get<double>(), 0.01);
    EXPECT_EQ(j.at("time_dependent_temp_bc").get<bool>(), false);
    auto& s = dynamic_cast<stratified_wall_model_t&>(*m);
    EXPECT_EQ(s.z0h, 0.01);
    EXPECT_EQ(s.scalar_name, "T");
    // The factory path logs nothing.
    test::log_capture quiet;
    json_file j2 = strat_entry(k.name);
    // The first element of a mask holds the number of points, so {0} is an empty wall.
    std::vector<int32_t> msk = {0}, facet = {0};
    s.init("fluid", b.box.coef, msk, facet, 1, j2);
    EXPECT_EQ(quiet.finish().find("Model : "), std::string::npos);
  }
}

TEST(WallModelConfig, SetUpChecksInOrderOnBothPaths) {
  strat_box b(1, 1, 1, 3);  // h = 0.5 at the z- wall
  struct row {
    std::function<void(json_file&)> edit;
    const char* message;  // after the prefix; empty: sets up
    bool prefixed = true;
  };
  // Rows with two faults fix the order of the checks: zero gravity is reported before a large z0,
  // and z0 before z0h. Values equal to h = 0.5 are refused too, since the height must be strictly
  // greater. A negative z0h is accepted, a zero one is not.
  const std::vector<row> rows = {
      {[](json_file& j) { j["g"] = {0.0, -9.81}; },
       "The gravity vector should have exactly 3 components: Parameter g is [0.0,-9.81], but "
       "must be 3 numbers (x, y, z)"},
      {[](json_file& j) { j["g"] = {0.0, 0.0, 1e-7}; },
       "Gravity magnitude is zero. Check your input configuration."},
      {[](json_file& j) { j["z0"] = 0.5; }, "Sampling height h must be greater than roughness z0."},
      {[](json_file& j) { j["z0"] = 0.7; j["g"] = {0.0, 0.0, 0.0}; },
       "Gravity magnitude is zero. Check your input configuration."},
      {[](json_file& j) { j["z0"] = 0.7; j["z0h"] = 0.9; },
       "Sampling height h must be greater than roughness z0."},
      {[](json_file& j) { j["z0h"] = 0.5; },
       "Sampling height h must be greater than thermal roughness z0h."},
      {[](json_file& j) { j["z0"] = 0.0; }, "Roughness z0 must be greater than 0."},
      {[](json_file& j) { j["z0"] = -0.1; j["z0h"] = 0.2; }, "Roughness z0 must be greater than 0."},
      {[](json_file& j) { j["z0h"] = 0.0; }, "Thermal roughness z0h must be greater than 0."},
      {[](json_file& j) { j["z0h"] = -0.5; }, ""},
      {[](json_file& j) { j["z0h"] = 0.2; }, ""},
      // The words are read before the wall points are set up, naming the key.
      {[](json_file& j) { j["type_of_temp_bc"] = "Dirichlet"; },
       "Invalid specified temperature b.c. type ('neumann' or 'dirichlet'?): Parameter "
       "type_of_temp_bc is \"Dirichlet\", but must be \"dirichlet\" or \"neumann\", as written",
       false},
      {[](json_file& j) { j["type_of_temp_bc"] = " neumann"; },
       "Invalid specified temperature b.c. type ('neumann' or 'dirichlet'?): Parameter "
       "type_of_temp_bc is \" neumann\", but must be \"dirichlet\" or \"neumann\", as written",
       false},
      {[](json_file& j) { j["scalar_field"] = " "; },
       "Parameter scalar_field is \" \", but must be the name of the temperature field, not "
       "blank",
       false},
  };
  const int32_t lx = 3;
  // Both lists start with their count of 9, followed by one entry per wall point; facet 4 is the
  // z- face.
  std::vector<int32_t> msk = {lx * lx}, facet = {lx * lx};
  for (int32_t p = 0; p < lx * lx; ++p) {
    msk.push_back(p);  // the z = 0 layer of the one element
    facet.push_back(4);
  }
  for (const model_kind& k : kinds) {
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(k.name) + ": " + r.message);
      const std::string msg = (r.prefixed ? std::string(k.prefix) : std::string()) + r.message;
      json_file j = strat_entry(k.name);
      r.edit(j);
      test::stdio_capture quiet;
      // The condition path: partial_init, then finalize.
      if (*r.message == '\0') {
        auto bc = b.condition(j, {5});
        EXPECT_EQ(bc->wall_model->n_nodes, lx * lx);
      } else {
        EXPECT_FATAL(b.condition(j, {5}), msg);
      }
      // The one-step path of the factory.
      std::unique_ptr<wall_model_t> m;
      if (*r.message == '\0')
        wall_model_factory(m, "fluid", b.box.coef, msk, facet, j);
      else
        EXPECT_FATAL(wall_model_factory(m, "fluid", b.box.coef, msk, facet, j), msg);
    }
  }
}

// The tilt turns gravity in the x-z plane at constant magnitude, so the angle to the wall normal
// is the tilt itself. The cases at 7.9 and 12 degrees bracket the warning limit; the two blanks
// before 12.00 belong to the fixed width of the number.
TEST(WallModelConfig, TiltedGravityWarnsWithTheLargestAngleAndSetUpGoesOn) {
  strat_box b(2, 1, 1, 3);
  for (const model_kind& k : kinds) {
    for (const double tilt : {0.0, 7.9, 12.0}) {
      SCOPED_TRACE(std::string(k.name) + " " + std::to_string(tilt));
      const double t = tilt * 3.141592653589793 / 180.0;
      json_file j = strat_entry(k.name);
      j["g"] = {9.81 * std::sin(t), 0.0, -9.81 * std::cos(t)};
      test::stdio_capture cap;
      auto bc = b.condition(j, {5});
      const std::string out = cap.finish().out;
      const std::string warning = std::string(k.prefix) +
                                  "Significant gravity-normal misalignment (max  12.00 deg). "
                                  "Stability corrections will use projected gravity.";
      EXPECT_EQ(out.find(warning) != std::string::npos, tilt == 12.0) << out;
      EXPECT_EQ(bc->wall_model->n_nodes, 2 * 9);
    }
  }
}

TEST(WallModelConfig, FacetOutsideTheSixStopsWithTheModelsText) {
  strat_box b(1, 1, 1, 3);
  // One point with facet 6, just past the valid range 0 to 5.
  std::vector<int32_t> msk = {1, 0}, facet = {1, 6};
  for (const auto& [name, text] : {std::pair<const char*, const char*>{"most", "(most)"},
                                   {"richardson", "(richardson)"}}) {
    std::unique_ptr<wall_model_t> m;
    json_file j = strat_entry(name);
    EXPECT_FATAL(wall_model_factory(m, "fluid", b.box.coef, msk, facet, j),
                 std::string("The face index is not correct ") + text);
    wall_model_allocator(m, name);
    j["scheme_name"] = "fluid";
    test::log_capture quiet;
    // The first stage knows no wall points yet, so it must pass; the bad facet shows up in
    // finalize.
    m->partial_init(b.box.coef, j);
    EXPECT_FATAL(m->finalize(msk, facet), std::string("The face index is not correct ") + text);
  }
}

// ---- The shared constant "bc_value" ----------------------------------------------------------

TEST(BcValueRegistry, AFlaggedModelSharesItsWallValueWithEveryModel) {
  strat_box b(1, 2, 1, 3);
  b.set(*b.u, [](double, double, double z) { return 1.0 + z; });
  b.set(*b.T, [](double, double, double z) { return 300.0 + z; });
  test::stdio_capture quiet;
  test::log_capture log;
  // An unflagged model set up before the entry exists keeps its own value at first.
  json_file plain = strat_entry("richardson");
  plain["bottom_bc_flux_or_temp"] = 280.0;
  auto early = b.condition(plain, {5});
  auto& e = dynamic_cast<stratified_wall_model_t&>(*early->wall_model);
  e.compute(0.0, 1);
  // With no registry entry present, compute falls back on the configured value.
  EXPECT_EQ(e.bc_value, 280.0);
  json_file flagged = strat_entry("most");
  // The flag makes set-up register "bc_value" with this model's configured 290, which the other
  // models then pick up.
  flagged["time_dependent_temp_bc"] = true;
  auto first = b.condition(flagged, {6});
  ASSERT_TRUE(vork_const_registry.real_scalar_exists("bc_value"));
  EXPECT_EQ(vork_const_registry.get_real_scalar_by_name("bc_value"), 290.0);
  auto& f = dynamic_cast<stratified_wall_model_t&>(*first->wall_model);
  // A second flagged model of either kind stops at set-up.
  for (const char* name : {"most", "richardson"}) {
    json_file again = strat_entry(name);
    again["time_dependent_temp_bc"] = true;
    EXPECT_FATAL(b.condition(again, {5}), "Scalar with name bc_value is already registered");
  }
  auto later = b.condition(strat_entry("richardson"), {3});
  auto& l = dynamic_cast<stratified_wall_model_t&>(*later->wall_model);
  for (const double value : {290.0, 310.0, 295.5}) {
    SCOPED_TRACE(value);
    // The getter returns a reference, so this assignment changes the stored constant. Each compute
    // below must read it anew, including that of the model set up before the entry existed.
    vork_const_registry.get_real_scalar_by_name("bc_value") = value;
    for (stratified_wall_model_t* m : {&e, &f, &l}) {
      m->compute(0.0, 2);
      EXPECT_EQ(m->bc_value, value);
    }
    // The wall temperature reaches the fluxes: q = 0 only where T matches it.
    EXPECT_EQ(f.q.x()[0] > 0.0, value > 301.0);
  }
  log.finish();
  quiet.finish();
}

// ---- Through the condition -------------------------------------------------------------------

TEST(MostRegime, WeakApplyOfTheConditionGivesTheNeutralStressAndOffsetsToTheWall) {
  strat_box b(1, 1, 2, 3);  // walls z = 0 (zone 5) and z = 2 (zone 6); h = 0.5
  b.set(*b.u, [](double, double, double) { return 2.0; });
  b.set(*b.T, [](double x, double, double z) { return 300.0 + x + z; });
  test::stdio_capture quiet;
  json_file j = strat_entry("most");
  j["bottom_bc_flux_or_temp"] = 0.0;
  // A zero flux makes Ri exactly 0 although T varies in x and z, so the stress can be compared
  // with the plain log law.
  j["type_of_temp_bc"] = "neumann";
  auto bc = b.condition(j, {5, 6});
  auto& m = dynamic_cast<most_t&>(*bc->wall_model);
  time_state_t t;
  t.tstep = 1;
  const int32_t n = b.n();
  std::vector<double> x(n), y(n), z(n);
  bc->apply_vector(x.data(), y.data(), z.data(), n, &t, false);
  const double ustar = 0.4 * 2.0 / std::log(0.5 / 0.01);
  const dofmap_t& d = b.box.ch.dof;
  for (int32_t i = 0; i < m.n_nodes; ++i) {
    // Mask and facet lists carry their count in front, so point i of the result vectors is entry i
    // + 1 there.
    const int32_t p = (*m.msk)[i + 1];
    EXPECT_EQ(m.Ri_b.x()[i], 0.0);
    EXPECT_EQ(m.L_ob.x()[i], 0.0);
    EXPECT_DOUBLE_EQ(m.utau.x()[i], ustar);
    EXPECT_DOUBLE_EQ(m.tau_x.x()[i], -ustar * ustar * 1.2);
    EXPECT_EQ(m.ts.x()[i], 300.0 + d.x[p] + d.z[p]);
    // The offset leads from the wall into the element: +1 along t from the z- face and -1 from the
    // z+ face. The sampled temperature then differs from the wall's by plus or minus 0.5, the
    // spacing times the unit slope of T in z.
    const int32_t sign = (*m.facet)[i + 1] == 4 ? 1 : -1;
    EXPECT_EQ(m.wall_offset_t[i], sign);
    EXPECT_EQ(m.wall_offset_r[i], 0);
    EXPECT_EQ(m.ti.x()[i], 300.0 + d.x[p] + d.z[p] + sign * 0.5);
  }
  // Neutral points skip the length iteration, so its count stays at zero.
  EXPECT_EQ(m.iterations, 0);
}
