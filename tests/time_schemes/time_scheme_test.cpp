/*
 * Checks the multistep coefficient generators, the controller that raises their order at start-up,
 * and the Runge-Kutta tables. Reference functions repeat each formula, and thin wrappers call the
 * library with the same steps, so results can be compared exactly as well as against known
 * constant-step values and polynomial identities. Step arrays start with the newest step, and the
 * references read three entries at every order. The controller tests reuse the references to tell
 * which pair of schemes each call produced.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/fatal.hpp"
#include "time_schemes/ab_time_scheme.hpp"
#include "time_schemes/bdf_time_scheme.hpp"
#include "time_schemes/ext_time_scheme.hpp"
#include "time_schemes/iextm_time_scheme.hpp"
#include "time_schemes/runge_kutta_time_scheme.hpp"
#include "time_schemes/time_scheme_controller.hpp"

using namespace vork;

namespace {

using coeffs_t = std::array<double, 4>;

// The coefficient formulas written out once more, term by term in their documented grouping,
// to hold the library's arithmetic to the last bit.
coeffs_t ref_bdf(const double* dt, int order) {
  coeffs_t c{};
  // d1 leads to the new level; d2 and d3 are the two steps before it.
  const double d1 = dt[0], d2 = dt[1], d3 = dt[2];
  if (order == 1) {
    c = {1.0, 1.0, 0.0, 0.0};
  } else if (order == 2) {
    c[0] = 1.0 + d1 / (d1 + d2);
    c[2] = -((d1 * d1) / d2 / (d1 + d2));
    // Taken from the other two so that c[0] equals the sum of the lag weights. Unit steps give
    // c[0] = 1.5 and c[2] = -0.5, hence c[1] = 2.
    c[1] = c[0] - c[2];
  } else {
    c[1] = ((d1 + d2 + d3) * (d1 + d2)) / (d1 * d2 * (d2 + d3));
    c[2] = -((d1 * (d1 + d2 + d3)) / (d2 * d3 * (d1 + d2)));
    c[3] = (d1 * (d1 + d2)) / (d3 * (d2 + d3) * (d1 + d2 + d3));
    c[0] = c[1] + c[2] + c[3];
    // The order 3 expressions above are still per unit of time; this brings them to the scaling of
    // orders 1 and 2, where the caller divides by the newest step. For steps 2, 1, 1 the first lag
    // weight goes from 3 to 6.
    for (double& x : c) x *= d1;
  }
  return c;
}

coeffs_t ref_ext(const double* dt, int order) {
  coeffs_t c{};
  const double d1 = dt[0], d2 = dt[1], d3 = dt[2];
  if (order == 1) {
    c[0] = 1.0;
  } else if (order == 2) {
    c[1] = -(d1 / d2);
    // The newest weight is whatever makes the sum 1, so a constant is extrapolated to itself.
    // Equal steps give -1 and 2.
    c[0] = 1.0 - c[1];
  } else {
    c[2] = ((d1 / (d2 + d3)) * (d1 + d2)) / d3;
    // Keep the parentheses as they are: another grouping is equal on paper but may round
    // differently, and the tests compare with EXPECT_EQ.
    c[1] = -((d1 / d3 + (d2 / d3 + 1.0)) * (d1 / d2));
    c[0] = 1.0 - c[1] - c[2];
  }
  return c;
}

// A three-level extrapolation that differs from third-order EXT: unit steps give 8/3, -7/3, 2/3
// instead of 3, -3, 1. There is no order argument, since it always uses three levels.
coeffs_t ref_modified(const double* dt) {
  coeffs_t c{};
  const double d1 = dt[0], d2 = dt[1], d3 = dt[2];
  const double s = d2 + d3, a = d1 / d2, r = d1 / d3, q = s / d2, e = d1 / s;
  c[2] = (1.0 / q + e) * (r * 0.6666666666666666);
  c[1] = -a - c[2] * q;
  c[0] = 1.0 - c[1] - c[2];
  return c;
}

coeffs_t ref_ab(const double* dt, int order) {
  coeffs_t c{};
  const double d1 = dt[0], d2 = dt[1], d3 = dt[2];
  if (order == 1) {
    c[0] = 1.0;
  } else if (order == 2) {
    c[1] = -((0.5 * d1) / d2);
    c[0] = 1.0 - c[1];
  } else {
    const double s = d2 + d3, a = d1 / d2, b = d2 / d3, r = d1 / d3, q = s / d2, e = d1 / s;
    // With unit steps e is 0.5, so this is (1/3 + 1/2) * 0.5 = 5/12; then c[1] = -1/2 - 2 * 5/12 =
    // -4/3 and c[0] = 23/12.
    c[2] = (r / 3.0 + b * 0.5) * e;
    c[1] = -(0.5 * a) - c[2] * q;
    c[0] = 1.0 - c[1] - c[2];
  }
  return c;
}

coeffs_t ref_iextm(const double* dt, int order) {
  coeffs_t c{};
  // Times are measured from the newest known level: tau[0] is the level to extrapolate to, and
  // tau[1] to tau[3] are the known ones going back.
  const double tau[4] = {dt[0], 0.0, -dt[1], -dt[1] - dt[2]};
  for (int i = 1; i <= order; ++i) {
    double l = 1.0;
    // Lagrange basis polynomial of level i, evaluated at tau[0]. With unit steps and order 2,
    // level 1 gives (1 + 1) / (0 + 1) = 2 and level 2 gives (1 - 0) / (-1 - 0) = -1.
    for (int j = 1; j <= order; ++j)
      if (j != i) l = ((tau[0] - tau[j]) * l) / (tau[i] - tau[j]);
    c[i - 1] = l;
  }
  return c;
}

// A generator called the way the library is called; the entries start as garbage so that the
// zeroing shows.
template <class F>
coeffs_t run(F f) {
  coeffs_t c{7.0, 7.0, 7.0, 7.0};
  f(c.data());
  return c;
}

// These wrappers return all four entries, so an entry beyond the order that kept its garbage value
// shows up in the comparisons.
coeffs_t bdf(const double* dt, int o) {
  return run([&](double* c) { bdf_time_scheme_compute_coeffs(c, dt, o); });
}
coeffs_t ext(const double* dt, int o) {
  return run([&](double* c) { ext_time_scheme_compute_coeffs(c, dt, o); });
}
coeffs_t modified(const double* dt) {
  return run([&](double* c) { ext_time_scheme_compute_modified_coeffs(c, dt); });
}
coeffs_t ab(const double* dt, int o) {
  return run([&](double* c) { ab_time_scheme_compute_coeffs(c, dt, o); });
}
coeffs_t iextm(const double* dt, int o) {
  return run([&](double* c) { iextm_time_scheme_compute_coeffs(c, dt, o); });
}

void expect_near(const coeffs_t& got, const coeffs_t& want, double tol, const std::string& what) {
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " entry " << k;
}

// Step sizes drawn at random between 0.1 and 3 (fixed seed).
std::vector<std::array<double, 3>> random_steps(int count) {
  // The fixed seed repeats the same steps on each run, so a failure can be reproduced.
  std::mt19937 gen(20261227);
  std::uniform_real_distribution<double> dist(0.1, 3.0);
  std::vector<std::array<double, 3>> steps(count);
  for (auto& s : steps) s = {dist(gen), dist(gen), dist(gen)};
  return steps;
}

}  // namespace

TEST(TimeScheme, ConstantStepValues) {
  const double one[3] = {1.0, 1.0, 1.0};
  const double tol = 1e-14;
  struct row {
    const char* what;
    coeffs_t got, want;
  };
  // The expected values are the textbook constant-step coefficients, independent of the reference
  // functions above. BDF rows hold the new level's weight first and then the lags; the other rows
  // start at the newest known level.
  const std::vector<row> rows = {
      {"BDF1", bdf(one, 1), {1, 1, 0, 0}},
      {"BDF2", bdf(one, 2), {1.5, 2, -0.5, 0}},
      {"BDF3", bdf(one, 3), {11.0 / 6, 3, -1.5, 1.0 / 3}},
      {"EXT1", ext(one, 1), {1, 0, 0, 0}},
      {"EXT2", ext(one, 2), {2, -1, 0, 0}},
      {"EXT3", ext(one, 3), {3, -3, 1, 0}},
      {"IEXTm1", iextm(one, 1), {1, 0, 0, 0}},
      {"IEXTm2", iextm(one, 2), {2, -1, 0, 0}},
      {"IEXTm3", iextm(one, 3), {3, -3, 1, 0}},
      {"AB1", ab(one, 1), {1, 0, 0, 0}},
      {"AB2", ab(one, 2), {1.5, -0.5, 0, 0}},
      {"AB3", ab(one, 3), {23.0 / 12, -4.0 / 3, 5.0 / 12, 0}},
      {"modified", modified(one), {8.0 / 3, -7.0 / 3, 2.0 / 3, 0}},
  };
  for (const auto& r : rows) expect_near(r.got, r.want, tol, r.what);
  // Order 1 is exact, not merely close.
  EXPECT_EQ(bdf(one, 1), (coeffs_t{1, 1, 0, 0}));
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(ext(one, 1), (coeffs_t{1, 0, 0, 0}));

  // A step twice the size of the two before it.
  const double grown[3] = {2.0, 1.0, 1.0};
  // Unequal steps catch a mix-up of the step entries that equal steps would hide.
  expect_near(bdf(grown, 3), {13.0 / 6, 6, -16.0 / 3, 1.5}, 1e-13, "BDF3 grown");
  expect_near(ext(grown, 3), {6, -8, 3, 0}, 1e-13, "EXT3 grown");
}

TEST(TimeScheme, RandomStepsKeepTheirIdentitiesAndMatchTheFormulasBitForBit) {
  for (const auto& s : random_steps(50)) {
    const double* dt = s.data();
    // Level times: t[0] the new level n+1, t[k] level n+1-k.
    const double t[4] = {0.0, -dt[0], -dt[0] - dt[1], -dt[0] - dt[1] - dt[2]};
    for (int order = 1; order <= 3; ++order) {
      const std::string o = " order " + std::to_string(order);
      const coeffs_t b = bdf(dt, order), e = ext(dt, order), a = ab(dt, order),
                     im = iextm(dt, order);
      // Exact equality: the library must round as the reference does, so regrouping a formula
      // there has to be repeated here.
      EXPECT_EQ(b, ref_bdf(dt, order)) << o;
      EXPECT_EQ(e, ref_ext(dt, order)) << o;
      EXPECT_EQ(a, ref_ab(dt, order)) << o;
      EXPECT_EQ(im, ref_iextm(dt, order)) << o;

      // Uneven steps can make the weights large and of opposite sign, so the rounding allowance
      // grows with their size.
      const double scale = std::abs(b[0]) + std::abs(b[1]) + std::abs(b[2]) + std::abs(b[3]);
      // The derivative of a constant is zero, so the new level's weight must balance the lag
      // weights.
      EXPECT_NEAR(b[0] - b[1] - b[2] - b[3], 0.0, 1e-14 * scale) << o;
      EXPECT_NEAR(e[0] + e[1] + e[2], 1.0, 1e-12) << o;
      EXPECT_NEAR(a[0] + a[1] + a[2], 1.0, 1e-12) << o;
      EXPECT_NEAR(im[0] + im[1] + im[2], 1.0, 1e-12) << o;
      // IEXTm reaches the same extrapolation by another sequence of operations, so the two agree
      // only up to rounding.
      expect_near(im, e, 1e-11, "IEXTm against EXT" + o);
      for (int k = order; k < 4; ++k) EXPECT_EQ(e[k], 0.0) << o;

      // On a polynomial of degree `order` the backward difference gives the derivative at the
      // new level; extrapolation reproduces a polynomial of degree order-1 there.
      for (int degree = 0; degree <= order; ++degree) {
        // The shift by 0.3 keeps the polynomial and its derivative from vanishing at the new
        // level, x = 0. For degree 2 the value there is 0.09 and the derivative -0.6.
        const auto p = [degree](double x) { return std::pow(x - 0.3, degree); };
        const double dp = degree == 0 ? 0.0 : degree * std::pow(-0.3, degree - 1);
        double lags = 0.0;
        for (int k = 1; k <= order; ++k) lags += b[k] * p(t[k]);
        // Lag weights are stored as they stand on the right-hand side, hence the subtraction, and
        // the result must be divided by the newest step to become a derivative.
        EXPECT_NEAR((b[0] * p(t[0]) - lags) / dt[0], dp, 1e-9 * scale)
            << o << " degree " << degree;
        // Extrapolation from `order` levels is exact one degree lower than the difference formula:
        // order 1 reproduces constants only.
        if (degree < order) {
          double extrapolated = 0.0;
          // Extrapolation weights have no entry for the new level, so entry k - 1 belongs to time
          // t[k].
          for (int k = 1; k <= order; ++k) extrapolated += e[k - 1] * p(t[k]);
          EXPECT_NEAR(extrapolated, p(t[0]), 1e-9 * (std::abs(e[0]) + std::abs(e[1]) +
                                                     std::abs(e[2])))
              << o << " degree " << degree;
        }
      }
    }
    const coeffs_t m = modified(dt);
    EXPECT_EQ(m, ref_modified(dt));
    EXPECT_NEAR(m[0] + m[1] + m[2], 1.0, 1e-12);
    EXPECT_EQ(m[3], 0.0);
  }
}

TEST(TimeScheme, OrdersOutsideOneToThreeStop) {
  const double dt[3] = {1.0, 1.0, 1.0};
  for (const int order : {0, 4, -1}) {
    coeffs_t c{7.0, 7.0, 7.0, 7.0};
    EXPECT_FATAL(bdf_time_scheme_compute_coeffs(c.data(), dt, order),
                 "The order of the BDF time scheme must be 1 to 3.");
    EXPECT_EQ(c, (coeffs_t{0, 0, 0, 0}));  // zeroed before the check
    EXPECT_FATAL(ext_time_scheme_compute_coeffs(c.data(), dt, order),
                 "The order of the EXT time scheme must be 1 to 3.");
    EXPECT_FATAL(ab_time_scheme_compute_coeffs(c.data(), dt, order),
                 "The order of the AB time scheme must be 1 to 3.");
    // Filled again because the entries were already zero after the first call; otherwise the check
    // below could not show that IEXTm zeroes them itself.
    c = {7.0, 7.0, 7.0, 7.0};
    EXPECT_FATAL(iextm_time_scheme_compute_coeffs(c.data(), dt, order),
                 "The order of the IEXTm time scheme must be 1 to 3.");
    EXPECT_EQ(c, (coeffs_t{0, 0, 0, 0}));
  }
}

TEST(TimeScheme, SchemeObjectsCallTheirGenerators) {
  // Three different steps, so that a swapped or ignored entry changes the result.
  const double dt[3] = {0.7, 1.3, 0.4};
  const bdf_time_scheme_t b;
  const ext_time_scheme_t e;
  const ab_time_scheme_t a;
  const iextm_time_scheme_t im;
  const std::array<const time_scheme_t*, 4> schemes = {&b, &e, &a, &im};
  const std::array<coeffs_t, 4> want = {ref_bdf(dt, 3), ref_ext(dt, 3), ref_ab(dt, 3),
                                        ref_iextm(dt, 3)};
  // Calling through the base class checks that each object dispatches to its own generator.
  for (size_t s = 0; s < schemes.size(); ++s) {
    coeffs_t c{};
    schemes[s]->compute_coeffs(c.data(), dt, 3);
    EXPECT_EQ(c, want[s]) << s;
  }
  coeffs_t c{};
  e.compute_modified_coeffs(c.data(), dt);
  EXPECT_EQ(c, ref_modified(dt));
}

namespace {
// The pair of difference and extrapolation formulas that one controller call is expected to
// produce.
enum class kind { bdf1_ext1, bdf2_ext2, bdf2_modified, bdf3_ext3 };

coeffs_t expected_bdf(kind k, const double* dt) {
  // Both second-order kinds share BDF2 and differ only in their extrapolation.
  return ref_bdf(dt, k == kind::bdf1_ext1 ? 1 : k == kind::bdf3_ext3 ? 3 : 2);
}
coeffs_t expected_ext(kind k, const double* dt) {
  switch (k) {
    case kind::bdf1_ext1: return ref_ext(dt, 1);
    case kind::bdf2_ext2: return ref_ext(dt, 2);
    case kind::bdf2_modified: return ref_modified(dt);
    case kind::bdf3_ext3: return ref_ext(dt, 3);
  }
  return {};
}
}  // namespace

TEST(TimeSchemeController, StartUpSequencePerTimeOrder) {
  // Only the first three steps enter the references; the 0.9 entries after them would change the
  // result if a formula read too far.
  const double dt[10] = {0.3, 0.5, 0.2, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9};
  struct row {
    int time_order;
    std::array<kind, 4> calls;  // calls 1 to 4
    int max_ext;
  };
  // Each call raises both orders by one up to their own maximum. Time order 2 therefore stays at
  // BDF2 from its second call on, while the extrapolation goes on to three levels on the third
  // call and switches to the modified formula.
  const std::vector<row> rows = {
      {1, {kind::bdf1_ext1, kind::bdf1_ext1, kind::bdf1_ext1, kind::bdf1_ext1}, 1},
      {2, {kind::bdf1_ext1, kind::bdf2_ext2, kind::bdf2_modified, kind::bdf2_modified}, 3},
      {3, {kind::bdf1_ext1, kind::bdf2_ext2, kind::bdf3_ext3, kind::bdf3_ext3}, 3},
  };
  for (const auto& r : rows) {
    time_scheme_controller_t c;
    EXPECT_EQ(c.bdf_order, 0);
    c.init(r.time_order);
    EXPECT_EQ(c.max_bdf_order, r.time_order);
    EXPECT_EQ(c.max_extrapolation_order, r.max_ext);
    EXPECT_EQ(c.bdf_order, 0);  // init leaves the current orders
    // Asserted rather than expected, because the loop below reads entries 0 to 3.
    ASSERT_EQ(c.bdf_coeffs.size(), 4);
    ASSERT_EQ(c.extrapolation_coeffs.size(), 4);
    for (int call = 0; call < 4; ++call) {
      c.set_coeffs(dt);
      const std::string where =
          "time order " + std::to_string(r.time_order) + " call " + std::to_string(call + 1);
      const coeffs_t b = {c.bdf(0), c.bdf(1), c.bdf(2), c.bdf(3)};
      const coeffs_t e = {c.ext(0), c.ext(1), c.ext(2), c.ext(3)};
      EXPECT_EQ(b, expected_bdf(r.calls[call], dt)) << where;
      EXPECT_EQ(e, expected_ext(r.calls[call], dt)) << where;
    }
    // Six more calls show that the orders stay at their maximum instead of growing on.
    for (int call = 4; call < 10; ++call) c.set_coeffs(dt);
    EXPECT_EQ(c.bdf_order, c.max_bdf_order);
    EXPECT_EQ(c.extrapolation_order, c.max_extrapolation_order);

    // free keeps the orders, and init after it starts from them.
    c.free();
    EXPECT_EQ(c.bdf_coeffs.size(), 0);
    EXPECT_EQ(c.bdf_order, r.time_order);
    c.init(r.time_order);
    // A ramp that began again would leave order 1 here, which the rows of time order 2 and 3 would
    // reveal.
    c.set_coeffs(dt);
    EXPECT_EQ(c.bdf_order, r.time_order);
  }
}

TEST(TimeSchemeController, TimeOrdersOutsideOneToThreeStopInTheGenerator) {
  const double dt[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  time_scheme_controller_t four;
  four.init(4);
  // init accepts 4 without complaint; the first three calls use orders 1, 2 and 3, and the fourth
  // is the first to ask the generator for order 4.
  for (int call = 0; call < 3; ++call) four.set_coeffs(dt);
  EXPECT_FATAL(four.set_coeffs(dt), "The order of the BDF time scheme must be 1 to 3.");

  time_scheme_controller_t zero;
  zero.init(0);
  // With a maximum of 0 the order never reaches 1, so the very first call is rejected.
  EXPECT_FATAL(zero.set_coeffs(dt), "The order of the BDF time scheme must be 1 to 3.");
}

TEST(RungeKutta, TablesPerOrder) {
  struct row {
    int order;
    std::vector<double> b, c;
  };
  const std::vector<row> rows = {
      {1, {1.0}, {0.0}},
      {2, {0.5, 0.5}, {0.0, 1.0}},
      {3, {0.16666666666666666, 0.16666666666666666, 0.6666666666666666}, {0.0, 1.0, 0.5}},
      {4, {0.16666666666666666, 0.3333333333333333, 0.3333333333333333, 0.16666666666666666},
       {0.0, 0.5, 0.5, 1.0}},
  };
  // One object serves all the rows, so each init after the first also has to replace the previous
  // tables.
  runge_kutta_time_scheme_t rk;
  for (const auto& r : rows) {
    rk.init(r.order);
    // The sizes are asserted first, since the loops below index by the order.
    ASSERT_EQ(rk.order(), r.order);
    ASSERT_EQ(rk.a_matrix_size(), r.order * r.order);
    ASSERT_EQ(rk.b_weights_size(), r.order);
    ASSERT_EQ(rk.c_nodes_size(), r.order);
    double bsum = 0.0;
    for (int i = 0; i < r.order; ++i) {
      EXPECT_EQ(rk.b_weights(i), r.b[i]) << r.order;
      EXPECT_EQ(rk.c_nodes(i), r.c[i]) << r.order;
      bsum += rk.b_weights(i);
      double row_sum = 0.0;
      for (int j = 0; j < r.order; ++j) {
        row_sum += rk.a_matrix(i, j);
        // A stage may use only the stages before it, so the diagonal and everything above it must
        // be zero.
        if (j >= i) EXPECT_EQ(rk.a_matrix(i, j), 0.0) << "explicit: " << i << "," << j;
      }
      // Each node is the sum of its row: in the third-order method the last row gives 0.25 + 0.25
      // = 0.5.
      EXPECT_NEAR(row_sum, rk.c_nodes(i), 1e-15) << r.order << " row " << i;
    }
    // The weights must add up to 1 for a constant right-hand side to be integrated exactly.
    EXPECT_NEAR(bsum, 1.0, 1e-15) << r.order;
  }
  // The rows are the stages: the third stage of the strong-stability-preserving method takes a
  // quarter of each of the first two, stored column by column.
  rk.init(3);
  EXPECT_EQ(rk.a_matrix(2, 0), 0.25);
  EXPECT_EQ(rk.a_matrix(2, 1), 0.25);
  EXPECT_EQ(rk.a_matrix(1, 0), 1.0);
  EXPECT_EQ(rk.a_matrix_data()[1], 1.0);  // (1, 0): column 0, row 1
  // Entry (i, j) lies at order * j + i, so index 5 is row 2 of column 1.
  EXPECT_EQ(rk.a_matrix_data()[3 * 1 + 2], 0.25);

  // A smaller order after a larger one leaves Heun's tables only.
  rk.init(4);
  rk.init(2);
  EXPECT_EQ(rk.a_matrix_size(), 4);
  // Column by column, the single 1.0 at index 1 is entry (1, 0); nothing of the sixteen
  // fourth-order entries may remain.
  EXPECT_EQ(std::vector<double>(rk.a_matrix_data(), rk.a_matrix_data() + 4),
            (std::vector<double>{0.0, 1.0, 0.0, 0.0}));
  EXPECT_EQ(rk.b_weights(0), 0.5);
  EXPECT_EQ(rk.c_nodes(1), 1.0);
  rk.free();
  EXPECT_EQ(rk.a_matrix_size(), 0);
  // Releasing the tables leaves the order as it was.
  EXPECT_EQ(rk.order(), 2);
  rk.free();  // twice is harmless
  EXPECT_EQ(rk.a_matrix_d, nullptr);
}

TEST(RungeKutta, OrdersOutsideOneToFourStop) {
  runge_kutta_time_scheme_t rk;
  EXPECT_FATAL(rk.init(0), "The time order must be 1 to 4.");
  // Order 0 asks for 0 * 0 entries, so the table is empty whether or not it was sized.
  EXPECT_EQ(rk.a_matrix_size(), 0);
  EXPECT_FATAL(rk.init(5), "The time order must be 1 to 4.");
  EXPECT_EQ(rk.a_matrix_size(), 25);  // sized before the order is rejected
  EXPECT_FATAL(rk.init(-2), "The time order must be 1 to 4.");
}
