// The Sigma and WALE models on constant velocity gradients; the algebraic and dynamic models
// on any number of ranks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iomanip>
#include <memory>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "les/les_fixture.hpp"
#include "les/dynamic_smagorinsky.hpp"
#include "les/sigma.hpp"
#include "les/wale.hpp"
#include "math/blas_lapack.hpp"
#include "math/math.hpp"
#include "support/fatal.hpp"

using namespace vork;
using test::build;
using test::grad_t;
using test::max_error;

namespace {

// The singular values of G, largest first, by LAPACK.
std::array<double, 3> svd(const grad_t& G) {
  // Filled by columns as LAPACK expects, and overwritten by the call, so G itself is copied first.
  double a[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i + 3 * j] = G[i][j];
  double s[3], work[64], dummy[1];
  const int n = 3, one = 1, lwork = 64;
  int info = 0;
  // "N", "N" asks for no singular vectors, so the one-element dummy can stand for both of their
  // arrays. The two closing 1s are the lengths of those strings, which the Fortran interface takes
  // by value at the end.
  dgesvd_("N", "N", &n, &n, a, &n, s, dummy, &one, dummy, &one, work, &lwork, &info, 1, 1);
  EXPECT_EQ(info, 0);
  return {s[0], s[1], s[2]};
}

// For singular values 3, 2, 1 this gives 1 * 1 * 1 / 9 = 0.111. It vanishes when the smallest is
// zero or when two neighbours coincide; the test on s[0] keeps a zero gradient from becoming 0 /
// 0.
double sigma_reference(const grad_t& G) {
  const auto s = svd(G);
  return s[0] > 0 ? s[2] * (s[0] - s[1]) * (s[1] - s[2]) / (s[0] * s[0]) : 0.0;
}

grad_t product(const grad_t& A, const grad_t& B) {
  grad_t C{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) C[i][j] += A[i][k] * B[k][j];
  return C;
}

// A rotation by Euler angles (z, x, z).
grad_t rotation(double a, double b, double c) {
  // The product is orthogonal up to rounding, so multiplying by it changes directions but leaves
  // singular values alone.
  const auto rz = [](double t) {
    return grad_t{{{std::cos(t), -std::sin(t), 0}, {std::sin(t), std::cos(t), 0}, {0, 0, 1}}};
  };
  const grad_t rx{{{1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}}};
  return product(product(rz(a), rx), rz(c));
}

// The flat array is stored by rows, the layout sigma_operator is given throughout these tests.
grad_t as_grad(const double a[9]) {
  grad_t G{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) G[i][j] = a[3 * i + j];
  return G;
}

}  // namespace

// Most rows have an exact answer of zero for different reasons: pure strain has values 1.7, 1.7,
// 0, the r = 1 row 2, 1, 1 and the r = -1 row 2, 2, 1. The diagonal Gram row has 3, 2, 1 and gives
// 1 / 9.
TEST(Sigma, ConstantGradientsMatchTheSingularValueFormula) {
  struct row {
    const char* what;
    grad_t G;
  };
  const double gm = 1.7;
  const std::vector<row> rows = {
      {"uniform", {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
      {"pure shear", {{{0, gm, 0}, {0, 0, 0}, {0, 0, 0}}}},
      {"pure strain", {{{gm, 0, 0}, {0, -gm, 0}, {0, 0, 0}}}},
      {"diagonal Gram matrix, distinct values", {{{0, 3, 0}, {2, 0, 0}, {0, 0, -1}}}},
      {"r = 1: s1 > s2 = s3", {{{1, 1, 0}, {1, 0, 1}, {0, 1, 1}}}},
      {"r = -1: s1 = s2 > s3", {{{1, -1, 1}, {1, -1, -1}, {1, 1, -1}}}},
      {"theta, det 0", {{{1, 1, 0}, {0, 1, 0}, {0, 0, 0}}}},
      {"theta, general", {{{0.3, 1, -2}, {0.5, -0.1, 0.7}, {1.5, -0.4, -0.2}}}},
  };
  // Every row through the point operator, against LAPACK's singular values.
  for (const auto& r : rows) {
    double a[9], s[3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) a[3 * i + j] = r.G[i][j];
    // The operator returns the differential value and fills s with the singular values, largest
    // first, so s can be compared with LAPACK entry by entry.
    const double D = sigma_operator(a, s);
    const auto ref = svd(r.G);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(s[k], ref[k], 1e-10 * std::max(1.0, ref[0])) << r.what;
    EXPECT_NEAR(D, sigma_reference(r.G), 1e-10 * std::max(1.0, ref[0])) << r.what;
  }
  // Makes sure the general row is clearly nonzero; an operator that returned zero everywhere would
  // otherwise agree with most rows.
  EXPECT_GT(sigma_reference(rows.back().G), 0.05);
  // And through the model on a deformed box: a constant gradient is the same in every element,
  // up to the rounding of the derivatives, which the closed form amplifies to its square root
  // where singular values repeat.
  test::simcomp_case box(2, 2, 1, 4, true);
  std::unique_ptr<les_model_t> m;
  const std::string log = build(m, box, "sigma", "{}");
  if (pe_rank == 0)
    for (const char* line : {"Model : Sigma\n", "Delta evaluation : pointwise\n",
                             "c :   0.1350000E+01\n", "extrapolation : F\n"})
      EXPECT_NE(log.find(line), std::string::npos) << line << log;
  for (const auto& r : rows) {
    test::set_gradient(box, r.G);
    m->compute(0.0, 1);
    const double D = sigma_reference(r.G);
    // The tolerance is chosen from the row's label: those beginning with "r = " have repeated
    // nonzero values and get 1e-7 instead of 1e-11. Renaming such a row would tighten its bound.
    const bool repeated = std::string(r.what).find("r = ") == 0;
    const double* dl = m->delta->x();
    EXPECT_LT(max_error(*m->nut,
                        [&](int32_t i) { return 1.35 * 1.35 * dl[i] * dl[i] * D; }),
              (repeated ? 1e-7 : 1e-11) * std::max(D, 1.0))
        << r.what;
  }
  m->free();
}

// The six value sets meet every pair of 24 angle triples, 3456 matrices in all. Each set has a
// zero or a repeated value, so the exact result is always 0 and anything else is rounding.
TEST(Sigma, RepeatedSingularValuesStayFiniteAndZero) {
  // Rotated gradients whose Gram matrix has repeated eigenvalues: rounding moves the
  // arguments of the roots and of r off their exact values.
  const std::vector<std::array<double, 3>> values = {
      {1, 1, 0}, {1, 0, 0}, {1, 1, 1}, {1e5, 1e5, 1e5}, {3, 3, 1e-9}, {2, 2, 2}};
  std::vector<std::array<double, 3>> angles;
  for (int k = 0; k < 24; ++k)
    angles.push_back({0.37 * k, std::fmod(1.91 * k + 0.2, 3.1), std::fmod(2.73 * k, 6.2)});
  for (const auto& v : values)
    for (const auto& u : angles)
      for (const auto& w : angles) {
        const grad_t S{{{v[0], 0, 0}, {0, v[1], 0}, {0, 0, v[2]}}};
        // The angles are taken in another order than for the left rotation. Otherwise equal
        // triples would give the same rotation on both sides and A would be symmetric.
        const grad_t V = rotation(w[2], w[0], w[1]);
        grad_t Vt{};
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) Vt[i][j] = V[j][i];
        const grad_t A = product(product(rotation(u[0], u[1], u[2]), S), Vt);
        double a[9], s[3];
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) a[3 * i + j] = A[i][j];
        const double D = sigma_operator(a, s);
        ASSERT_TRUE(std::isfinite(D)) << v[0] << " " << v[1] << " " << v[2];
        EXPECT_GE(D, 0.0);
        // The bound grows with the gradient, since the result scales linearly with it; the set at
        // 1e5 may be off by 0.1.
        EXPECT_LT(D, 1e-6 * v[0]) << v[0] << " " << v[1] << " " << v[2];
        EXPECT_NEAR(D, sigma_reference(as_grad(a)), 1e-6 * v[0]);
      }
  // A scaled identity with a shear too small to move the invariants: the Gram matrix is not
  // diagonal, but alpha1 = alpha2 = 0 and r has no value.
  const std::vector<std::array<double, 2>> near_identity = {{1e4, 5e-12}, {1e5, 6e-12},
                                                            {1e9, 3e-12}};
  for (const auto& [g, e] : near_identity) {
    // With g = 1e4 and e = 5e-12 the Gram matrix has 2 g e = 1e-7 off its diagonal, while e^2 is
    // lost beside g^2 = 1e8. A shortcut that looks only for a diagonal matrix would not catch this
    // case.
    const double a[9] = {g, e, 0, e, g, 0, 0, 0, g};
    double s[3];
    const double D = sigma_operator(a, s);
    EXPECT_EQ(D, 0.0) << g;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(s[k], g, 1e-12 * g) << g;
  }
}

// The case does define a constant named cs, yet giving that name for c or c_w must stop the build:
// these parameters are not looked up among the constants.
TEST(Sigma, TheConstantIsANumberOnly) {
  test::simcomp_case box(1, 1, 1, 3, false, R"({"case": {}, "constants": {"cs": 1.0}})");
  std::unique_ptr<les_model_t> m;
  EXPECT_FATAL(build(m, box, "sigma", R"({"c": "cs"})"), "Parameter c present, but is not a real");
  EXPECT_FATAL(build(m, box, "wale", R"({"c_w": "cs"})"),
               "Parameter c_w present, but is not a real");
  // The default is written back into the model's object.
  test::no_defaults_guard nd(false);
  // A named object, because the factory writes the default into it and the test reads it
  // afterwards.
  json_file o = json_file::parse("{}");
  {
    test::log_capture log;
    test::stdio_capture out;
    les_model_factory(m, "sigma", *box.c.fluid, o);
    out.finish();
    log.finish();
  }
  EXPECT_EQ(o["c"], 1.35);
  EXPECT_DOUBLE_EQ(dynamic_cast<sigma_t&>(*m).c, 1.35);
  m->free();
}

// The uniform and sheared flows must give no viscosity, while solid-body rotation must, although
// its strain is zero. For om = 1.3 the rotation has P = (2/3) om^4 = 1.90 and Q = 0, so the
// operator reduces to P^0.25, about 1.17.
TEST(Wale, ShearRotationAndLog) {
  test::simcomp_case box(2, 1, 2, 5, true);
  std::unique_ptr<les_model_t> m;
  const std::string log = build(m, box, "wale", "{}");
  if (pe_rank == 0)
    for (const char* line : {"Model : Wale\n", "Delta evaluation : pointwise\n",
                             "c_w :   0.5500000E+00\n", "extrapolation : F\n"})
      EXPECT_NE(log.find(line), std::string::npos) << line << log;
  const double om = 1.3, gm = -2.1;
  struct row {
    const char* what;
    grad_t G;
    bool positive;
  };
  const std::vector<row> rows = {
      {"uniform", {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, false},
      {"pure shear", {{{0, gm, 0}, {0, 0, 0}, {0, 0, 0}}}, false},
      {"solid-body rotation", {{{0, -om, 0}, {om, 0, 0}, {0, 0, 0}}}, true},
      {"general", {{{0.3, 1, -2}, {0.5, -0.1, 0.7}, {1.5, -0.4, -0.2}}}, true},
  };
  for (const auto& r : rows) {
    test::set_gradient(box, r.G);
    m->compute(0.0, 1);
    // The reference: the operator of the gradient itself.
    const auto& a = r.G;
    double Sd[3][3], P = 0.0, Q = 0.0;
    // The gradient times itself, not times its transpose. For pure shear each term has a zero
    // factor, so g and then P are exactly zero, which the equality test below relies on.
    grad_t g = product(a, a);
    const double T = (g[0][0] + g[1][1] + g[2][2]) / 3.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // The symmetric part of g with a third of its trace taken off the diagonal.
        Sd[i][j] = 0.5 * (g[i][j] + g[j][i]) - (i == j ? T : 0.0);
        const double s = 0.5 * (a[i][j] + a[j][i]);
        P += Sd[i][j] * Sd[i][j];
        Q += s * s;
      }
    // The floor in the denominator turns the uniform flow's 0 / 0 into 0.
    const double op =
        std::pow(P, 1.5) / std::max(std::pow(Q, 2.5) + std::pow(P, 1.25), 2.220446049250313e-16);
    if (r.positive) {
      EXPECT_GT(op, 0.1) << r.what;
    } else {
      EXPECT_EQ(P, 0.0) << r.what;
    }
    const double* dl = m->delta->x();
    EXPECT_LT(max_error(*m->nut, [&](int32_t i) { return 0.55 * 0.55 * dl[i] * dl[i] * op; }),
              1e-10)
        << r.what;
  }
  m->free();
}

// The sums are recorded results, not derived ones, so a deliberate change to a model's formula,
// its constant or this box needs new numbers here.
TEST(LesAlgebraic, TheSameOnAnyNumberOfRanks) {
  // A deformed box and a velocity of varying gradient: the sum of every distinct point's value
  // (each element's own value for WALE) is the same on 1, 2 and 4 ranks.
  struct row {
    const char* model;
    const char* json;
    double sum;
  };
  const std::vector<row> rows = {{"sigma", "{}", 9.8617470020835736},
                                 {"wale", "{}", 12.166790374732006},
                                 {"dynamic_smagorinsky", R"({"test_filter": {}})", 3.4830297035766811}};
  for (const auto& r : rows) {
    test::simcomp_case box(4, 2, 2, 4, true);
    box.set(box.field("u"), [](double x, double y, double z) { return std::sin(x) * y * z; });
    box.set(box.field("v"), [](double x, double y, double z) { return std::cos(y) + x * z; });
    box.set(box.field("w"), [](double x, double y, double) { return x * x - y; });
    std::unique_ptr<les_model_t> m;
    build(m, box, r.model, r.json);
    // Step 2 because the dynamic model keeps its averages at zero on step 1, which would give a
    // viscosity of zero.
    m->compute(0.0, 2);
    const int32_t n = m->nut->size();
    double lo = 0.0;
    // Tracked apart from lo: std::min(lo, NaN) returns lo, so the minimum alone would hide a NaN.
    bool finite = true;
    for (int32_t i = 0; i < n; ++i) {
      lo = std::min(lo, m->nut->x()[i]);
      finite = finite && std::isfinite(m->nut->x()[i]);
    }
    EXPECT_TRUE(finite) << r.model;
    EXPECT_GE(lo, 0.0) << r.model;
    // The weight mult counts a point shared by several elements once, and the sum runs over all
    // ranks, so the partition does not enter.
    const double s = glsc2(m->nut->x(), box.c.fluid->coef.mult.data(), n);
    // Seventeen digits identify a double uniquely, so the value printed on a failure can be
    // compared with the recorded one in full.
    EXPECT_NEAR(s, r.sum, 1e-12 * std::fabs(r.sum)) << r.model << " " << std::setprecision(17) << s;
    m->free();
  }
}
