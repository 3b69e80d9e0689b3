#include "simulation_components/spectral_error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simcomp_case.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

constexpr double third = 0.3333333432674408;  // 1/3 in single precision

// One line of four squared coefficients, the highest mode (last = 8) first.
struct line_case {
  const char* what;
  double t[4];
  double sigma;  // the fitted decay rate of the squares; 0: no fit expected to succeed
  int32_t N;     // the mode the tail starts from
  double a0;
  double q0;     // the squared mean: the floor is 1e-10 q0
};

double run_line(const spectral_error_t& se, const double* t, double& D, double q0 = 1.0) {
  double E = 0.0;
  speri_extrap(se, E, D, q0, t, 5, 8, 1, 1);
  return E;
}

}  // namespace

TEST(SpectralError, ConstantsAreSinglePrecisionValues) {
  const spectral_error_t se;
  EXPECT_EQ(se.SERI_MEAN_FLOOR, 9.9999998245167e-15);
  EXPECT_EQ(se.SERI_REL_FLOOR, 1.000000013351432e-10);
  EXPECT_EQ(se.SERI_PARITY_RATIO, 9.999999747378752e-06);
  EXPECT_EQ(se.SERI_FIT_MIN, 0.20000000298023224);
  EXPECT_EQ(se.SERI_NP, 4);
  EXPECT_EQ(se.SERI_NP_MAX, 4);
  EXPECT_EQ(se.SERI_ELR, 0);
}

TEST(SpectralError, ZeroAndConstantElements) {
  const spectral_error_t se;
  const int32_t lx = 8, n = lx * lx * lx;
  std::vector<double> c(2 * n, 0.0);
  c[n] = 3.0;  // element 1: only the mean coefficient
  double est[2] = {7.0, 7.0}, dec[2] = {7.0, 7.0};
  calculate_indicators(se, est, dec, 2, lx, lx, lx, c.data());
  EXPECT_EQ(est[0], 0.0);
  EXPECT_EQ(dec[0], -1.0);
  EXPECT_EQ(est[1], 0.0);
  EXPECT_EQ(dec[1], -3.0 * third);
}

TEST(SpectralError, ExponentialTailsAndTheDroppingRules) {
  const spectral_error_t se;
  const double s = 0.5, a0 = -1.0;
  auto mode = [&](int32_t degree) { return std::exp(a0 - s * degree); };
  // A steep tail: exp(-22), exp(-19), exp(-16), exp(-13) for degrees 7 .. 4.
  auto steep = [&](int32_t degree) { return std::exp(a0 - 3.0 * degree); };
  // Entry m (from 1) holds mode 9 - m, of degree 8 - m.
  const std::vector<line_case> rows = {
      {"all four on the exponential", {mode(7), mode(6), mode(5), mode(4)}, s, 8, a0, 1.0},
      {"odd modes vanish", {1e-20, mode(6), 1e-20, mode(4)}, s, 7, a0, 1.0},
      {"even modes vanish", {mode(7), 1e-20, mode(5), 1e-20}, s, 8, a0, 1.0},
      // Floor 1e-8: the two highest below it, the highest left out.
      {"two highest below the floor", {steep(7), steep(6), steep(5), steep(4)}, 3.0, 7, a0,
       1e2},
      // Floor 1e-6: three below it, the two highest left out.
      {"three highest below the floor", {steep(7), steep(6), steep(5), steep(4)}, 3.0, 6, a0,
       1e4},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    double D = 0.0;
    const double E = run_line(se, r.t, D, r.q0);
    // The fit is exact: the rate comes back, and the line's tail is exp(a0 - sigma N)/sigma
    // over the Legendre norm of the last mode.
    EXPECT_NEAR(D, 0.5 * r.sigma, 1e-12 * r.sigma);
    const double tail = std::exp(r.a0 - r.sigma * r.N) / r.sigma;
    EXPECT_NEAR(E * 15.0, tail, 1e-12 * tail);
  }
  // A slow decay (sigma below 0.2) keeps the smallest entry as the line's estimate.
  const double slow[4] = {std::exp(-0.7), std::exp(-0.6), std::exp(-0.5), std::exp(-0.4)};
  double D = 0.0;
  const double E = run_line(se, slow, D);
  EXPECT_NEAR(D, 0.05, 1e-12);
  EXPECT_NEAR(E * 15.0, std::exp(-0.7), 1e-14);
  // A line with a zero entry, or all below the floor, contributes nothing.
  const double dead[4] = {0.0, 1.0, 1.0, 1.0};
  EXPECT_EQ(run_line(se, dead, D), 0.0);
  EXPECT_EQ(D, -1.0);
}

TEST(SpectralError, LinesAreWeightedByTheirTransverseModes) {
  // Two lines (a = 1, 2) and two layers (b = 1, 2): each enters with 1/(2(a-1)+1) 1/(2(b-1)+1).
  const spectral_error_t se;
  std::vector<double> L(4 * 4);
  const double t[4] = {std::exp(-3.5), std::exp(-3.0), std::exp(-2.5), std::exp(-2.0)};
  for (int32_t l = 0; l < 4; ++l)
    for (int32_t m = 0; m < 4; ++m) L[4 * l + m] = t[m];
  double E = 0.0, D = 0.0;
  speri_extrap(se, E, D, 1.0, L.data(), 5, 8, 2, 2);
  const double tail = std::exp(0.0 - 0.5 * 8) / 0.5;
  // The line divides by 2(a-1)+1; the layer weight is a single-precision value (in double
  // the sum would be 5e-10 off).
  EXPECT_NEAR(E * 15.0, tail * (1.0 + 1.0 / 3.0) * (1.0 + third), 1e-12 * tail);
  EXPECT_NEAR(D, 0.25, 1e-12);
}

TEST(SpectralError, EachDirectionReadsItsOwnLines) {
  // Coefficients along one direction only, their squares exp(-0.5 degree): that direction's
  // one line gives the tail, the others see zeros; the same estimate whichever direction.
  const spectral_error_t se;
  const int32_t lx = 8, n = lx * lx * lx;
  const double tail = std::exp(-0.5 * 8) / 0.5 / 15.0;
  for (int32_t dir = 0; dir < 3; ++dir) {
    SCOPED_TRACE(dir);
    std::vector<double> c(n, 0.0);
    const int32_t stride = dir == 0 ? 1 : dir == 1 ? lx : lx * lx;
    for (int32_t d = 0; d < lx; ++d) c[d * stride] = std::exp(-0.25 * d);
    double est = 0.0, dec = 0.0;
    speri_var(se, &est, &dec, c.data(), 1, lx, lx, lx);
    EXPECT_NEAR(est, std::sqrt(tail), 1e-12 * std::sqrt(tail));
    EXPECT_NEAR(dec, (0.25 - 2.0) * third, 1e-12);
  }
}

TEST(SpectralError, ComponentOnABox) {
  test::simcomp_case box{2, 1, 1, 8};
  test::no_defaults_guard nd{false};
  json_file o = json_file::parse(R"({"type": "spectral_error", "fields": ["p"]})");
  spectral_error_t se;
  se.init(o, box.c);
  EXPECT_EQ(o["fields"], json_file::parse(R"(["u_hat", "v_hat", "w_hat"])"));
  EXPECT_EQ(se.name, "spectral_error");
  ASSERT_EQ(box.c.fluid_output.fluid_fields.size(), 3);
  EXPECT_EQ(box.c.fluid_output.fluid_fields.get_by_index(0), &box.field("u_hat"));
  EXPECT_EQ(se.estimate_u.size(), 2u);
  // The transform: a polynomial of the space goes to Legendre coefficients and back.
  box.set(box.field("u"), [](double x, double y, double z) { return x * x * y - z + 0.5; });
  const coef_t& coef = box.c.fluid->coef;
  field_t spec, back;
  spec = box.field("u");
  back = box.field("u");
  transform_to_spec_or_phys(spec.x(), box.field("u"), se.work, coef, "spec");
  transform_to_spec_or_phys(back.x(), spec, se.work, coef, "phys");
  for (int32_t i = 0; i < back.size(); ++i) ASSERT_NEAR(back.x()[i], box.field("u").x()[i], 1e-12);
  back = 9.0;
  transform_to_spec_or_phys(back.x(), spec, se.work, coef, "other");
  EXPECT_EQ(back.x()[5], 9.0);
  // A constant and a zero component estimate 0; a rough one more than a smooth one.
  box.field("u") = 1.0;
  box.set(box.field("v"), [](double x, double, double) { return std::sin(2.0 * x); });
  box.set(box.field("w"), [](double x, double, double) { return std::sin(6.0 * x); });
  time_state_t ts = box.c.time;
  se.compute(ts);
  const int32_t n = 512;
  for (int32_t e = 0; e < 2; ++e) {
    EXPECT_EQ(box.field("u_hat").x()[e * n + 17], 0.0);
    EXPECT_EQ(se.decay_u[e], -3.0 * third);
    EXPECT_GT(se.estimate_v[e], 0.0);
    EXPECT_EQ(box.field("v_hat").x()[e * n + 100], se.estimate_v[e]);
    EXPECT_GT(se.estimate_w[e], 10.0 * se.estimate_v[e]);
    EXPECT_GT(se.decay_v[e], se.decay_w[e]);
  }
  se.free();
  se.free();
  EXPECT_EQ(se.u, nullptr);
}

TEST(SpectralError, ShapesOfTheSpace) {
  test::no_defaults_guard nd{false};
  {
    // Fewer than four modes: logged, the fits use the three there are.
    test::simcomp_case box{1, 1, 1, 3};
    spectral_error_t se;
    json_file o = json_file::parse(R"({"name": "se3"})");
    test::log_capture cap;
    se.init(o, box.c);
    const std::string log = cap.finish();
    EXPECT_NE(log.find("SERI_NP+SERI_ELR greater than L?1"), std::string::npos) << log;
    box.set(box.field("u"), [](double x, double, double) { return std::exp(x); });
    se.compute(box.c.time);
    EXPECT_GT(se.estimate_u[0], 0.0);
    EXPECT_TRUE(std::isfinite(se.estimate_u[0]));
  }
  {
    // Quadrilaterals hold lx^2 points per element: the lx^3 copy would run past the fields.
    test::simcomp_case flat{2, 2, 0, 5};
    spectral_error_t se;
    json_file o = json_file::parse("{}");
    EXPECT_FATAL(se.init(o, flat.c),
                 "spectral_error: space must be 3-D with lx = ly = lz (lx = 5, ly = 5, lz = 1)");
  }
}
