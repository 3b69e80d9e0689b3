// The element-wise modal filter: what it keeps and removes of polynomials per direction, the
// Boyd basis at element boundaries, and its set-up errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "filter/elementwise_filter.hpp"
#include "gs/gs_ops.hpp"
#include "sem/speclib.hpp"
#include "source_terms/source_term_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

using ref_fn = std::function<double(double, double, double, int32_t)>;

// f at the reference coordinates of every point of every element.
void fill_ref(const test::source_box& b, field_t& f, const ref_fn& fn) {
  const space_t& Xh = b.ch.Xh;
  const int32_t lx = Xh.lx;
  for (int32_t e = 0; e < b.ch.msh.nelv; ++e)
    for (int32_t k = 0; k < lx; ++k)
      for (int32_t j = 0; j < lx; ++j)
        for (int32_t i = 0; i < lx; ++i)
          f.x(i, j, k, e) = fn(Xh.points[i], Xh.points[j], Xh.points[k], e);
}

double P(int32_t n, double x) { return legendre_value(x, n); }

double max_diff(const field_t& a, const field_t& b) {
  double m = 0.0;
  for (int32_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a.x()[i] - b.x()[i]));
  return m;
}

}  // namespace

TEST(ElementwiseFilter, ModesKeptAndRemoved) {
  for (const int32_t lx : {3, 5, 8}) {
    SCOPED_TRACE("lx " + std::to_string(lx));
    const int32_t N = lx - 1;
    test::source_box b(lx);
    field_t in, out, expected;
    for (field_t* f : {&in, &out, &expected}) f->init_external_dof(b.ch.dof);

    // Without a transfer function: the identity.
    std::mt19937_64 gen(lx);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    for (int32_t i = 0; i < b.n; ++i) in.x()[i] = d(gen);
    elementwise_filter_t f;
    json_file j = json_file::object();
    f.init(j, b.coef);
    EXPECT_EQ(j["elementwise_filter_type"], "nonBoyd");
    EXPECT_EQ(f.nx, lx);
    EXPECT_EQ(f.nt, lx);
    f.apply(out, in);
    EXPECT_LT(max_diff(out, in), 1e-14);

    // T = (1, ..., 1, 0): degree N - 1 per direction stays, the degree-N component goes.
    std::vector<double> T(static_cast<size_t>(lx), 1.0);
    T.back() = 0.0;
    f.init_from_components(b.coef, "nonBoyd", T);
    const ref_fn kept = [&](double r, double s, double t, int32_t e) {
      return (1.0 + e) * P(N - 1, r) * (0.5 + P(N - 1, s)) * (1.0 - 2.0 * t * P(N - 2, t));
    };
    fill_ref(b, in, [&](double r, double s, double t, int32_t e) {
      return kept(r, s, t, e) + P(N, r) * (s + t) + 3.0 * P(N, s) * P(N, t) + P(N, t) * r;
    });
    fill_ref(b, expected, kept);
    f.apply(out, in);
    EXPECT_LT(max_diff(out, expected), 1e-12);

    // A constant is kept by any transfer function with T(1) = 1, in either basis.
    for (const char* type : {"nonBoyd", "Boyd"}) {
      std::vector<double> R(static_cast<size_t>(lx));
      for (auto& x : R) x = d(gen);
      R[0] = 1.0;
      f.init_from_components(b.coef, type, R);
      in = 2.5;
      f.apply(out, in);
      for (int32_t i = 0; i < b.n; ++i) ASSERT_NEAR(out.x()[i], 2.5, 1e-12) << type;
    }
  }
}

TEST(ElementwiseFilter, BoydKeepsCornersAndContinuity) {
  for (const int32_t lx : {3, 5, 8}) {
    SCOPED_TRACE("lx " + std::to_string(lx));
    test::source_box b(lx);
    field_t in, out, lo, hi;
    for (field_t* f : {&in, &out, &lo, &hi}) f->init_external_dof(b.ch.dof);
    b.fill(in, [](double x, double y, double z) { return std::sin(2.0 * x) * std::cos(y) + z * z * z; });
    std::vector<double> T(static_cast<size_t>(lx), 0.5);
    T[0] = T[1] = 1.0;
    elementwise_filter_t f;
    f.init_from_components(b.coef, "Boyd", T);
    f.apply(out, in);
    double change = 0.0;
    for (int32_t e = 0; e < b.ch.msh.nelv; ++e)
      for (const int32_t k : {0, lx - 1})
        for (const int32_t j : {0, lx - 1})
          for (const int32_t i : {0, lx - 1})
            ASSERT_NEAR(out.x(i, j, k, e), in.x(i, j, k, e), 1e-13) << "corner of " << e;
    for (int32_t i = 0; i < b.n; ++i) change = std::max(change, std::fabs(out.x()[i] - in.x()[i]));
    EXPECT_GT(change, 1e-6);  // the filter did act inside
    // Every copy of a shared point holds the same value.
    lo = out;
    hi = out;
    b.ch.gs.op_r4(lo.x(), b.n, GS_OP_MIN);
    b.ch.gs.op_r4(hi.x(), b.n, GS_OP_MAX);
    EXPECT_LT(max_diff(lo, hi), 1e-13);
  }
}

TEST(ElementwiseFilter, SetUpErrors) {
  test::source_box b(4);
  elementwise_filter_t f;
  json_file short_tf = json_file::parse(R"({"transfer_function": [1.0, 1.0, 1.0]})");
  EXPECT_FATAL(f.init(short_tf, b.coef),
               "The transfer function of the elementwise filter must correspond the order of "
               "the polynomial");
  EXPECT_FATAL(f.init_from_components(b.coef, "boyd"),
               "matrix_inverse error: small Gauss Jordan Piv");
  // Read from the case, the word is checked before any matrix is built, trailing blanks aside.
  for (const char* word : {"boyd", "nonboyd", "", " Boyd"}) {
    json_file j;
    j["elementwise_filter_type"] = word;
    EXPECT_FATAL(f.init(j, b.coef),
                 "Unknown elementwise filter type. Parameter elementwise_filter_type is \"" +
                     std::string(word) + "\", but must be \"nonBoyd\" or \"Boyd\", as written");
  }
  json_file padded = json_file::parse(R"({"elementwise_filter_type": "Boyd  "})");
  f.init(padded, b.coef);
  EXPECT_EQ(f.elementwise_filter_type, "Boyd");
  f.free();
  f.free();  // harmless twice
  EXPECT_EQ(f.nx, 0);
  EXPECT_EQ(f.coef, nullptr);

  // A two-dimensional space would be read and written past every element.
  test::coef_chain ch;
  test::box_mesh_2d(ch.msh, 2, 2);
  ch.build(4);
  coef_t coef2;
  coef2.init_all(ch.gs);
  EXPECT_FATAL(f.init_from_components(coef2, "nonBoyd"),
               "The elementwise filter needs a three-dimensional space (lx = ly = lz)");
}
