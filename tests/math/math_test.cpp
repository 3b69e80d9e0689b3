/*
 * Pins the exact results of the math kernels on small inputs, rank by rank and without any MPI
 * reduction: comparisons, array kernels, masked copies, 3 x 3 inverses and sorts. Most
 * expectations use exact equality, which works because the inputs are small integers or binary
 * fractions whose results carry no rounding. Where rounding, overflow or the sign of zero matters,
 * the inputs are chosen so that a different order of operations gives a visibly different answer.
 * The larger groups are driven by tables of cases, with one loop reporting a failing row by name.
 * The tests share no mutable state, so they can run in any order.
 */
#include "math/math.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace vork;

namespace {

const double nan_d = std::numeric_limits<double>::quiet_NaN();
const float nan_f = std::numeric_limits<float>::quiet_NaN();

// EXPECT_EQ on doubles treats 0.0 and -0.0 as equal. Comparing the 64-bit patterns tells them
// apart, so tests that care about the sign of zero go through here.
uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// One row of a comparison table.
struct Check {
  // Printed when a row fails. The table loops have a single EXPECT_EQ, so this text is the only
  // thing that identifies the row.
  const char* what;
  // The call is evaluated while the table is being built, so the loop below only compares two
  // stored flags.
  bool got;
  bool expected;
};

}  // namespace

// ---- Comparisons ----

TEST(Comparisons, EightByteAbsoluteAndRelative) {
  // The spacing of doubles just above 1, so 1 + e is exact and differs from 1 by precisely e. That
  // puts the rows exactly on the tolerance boundary.
  const double e = 0x1p-52;
  // The two functions treat the boundary differently: dabscmp is strict (a difference equal to eps
  // is false), drelcmp is not (|x-y| = eps*|y| is true). The non-strict form also makes drelcmp(0,
  // 0) true, as 0 <= eps*0. With y = 1.5 and eps = 0.3 the bound is 0.45, so a difference of 0.5
  // fails. A NaN in a value or in eps must give false, so a negated test such as !(|x-y| > eps)
  // would break these rows.
  const Check cases[] = {
      {"dabscmp(1, 1+2^-52): difference equals eps", dabscmp(1.0, 1.0 + e), false},
      {"dabscmp(1, 1)", dabscmp(1.0, 1.0), true},
      {"dabscmp(1, 1+2^-52, 2^-51)", dabscmp(1.0, 1.0 + e, 2 * e), true},
      {"dabscmp(0, -0)", dabscmp(0.0, -0.0), true},
      {"drelcmp(1+2^-52, 1): |x-y| = eps*|y|", drelcmp(1.0 + e, 1.0), true},
      {"drelcmp(1+2^-51, 1)", drelcmp(1.0 + 2 * e, 1.0), false},
      {"drelcmp(0, 0)", drelcmp(0.0, 0.0), true},
      {"drelcmp(1e-300, 0)", drelcmp(1e-300, 0.0), false},
      {"drelcmp(1.5, 1, 0.5)", drelcmp(1.5, 1.0, 0.5), true},
      {"drelcmp(1, 1.5, 0.3): relative to y", drelcmp(1.0, 1.5, 0.3), false},
      {"dabscmp NaN", dabscmp(nan_d, nan_d), false},
      {"dabscmp NaN eps", dabscmp(1.0, 1.0, nan_d), false},
      {"drelcmp NaN", drelcmp(nan_d, 1.0), false},
      {"drelcmp NaN y", drelcmp(1.0, nan_d), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(Comparisons, FourByte) {
  // Spacing of 4-byte reals just above 1. It is far larger than the default tolerance of 2^-52, so
  // near 1 the default accepts only identical floats, and rows that accept a one-step difference
  // have to pass their own eps.
  const float fe = 0x1p-23f;
  // The default tolerance is 2^-52 as a 4-byte real: bits 0x25800000.
  EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(vork_eps)), 0x25800000u);
  // The strict and non-strict pair is the same as for 8 bytes: at a difference of exactly 2^-23
  // with eps = 2^-23, sabscmp is false and srelcmp is true.
  const Check cases[] = {
      {"sabscmp(1, 1)", sabscmp(1.0f, 1.0f), true},
      {"sabscmp(1, 1+2^-23)", sabscmp(1.0f, 1.0f + fe), false},
      {"sabscmp(1, 1+2^-23, 2^-22)", sabscmp(1.0f, 1.0f + fe, 2 * fe), true},
      {"sabscmp(1, 1+2^-23, 2^-23): strict", sabscmp(1.0f, 1.0f + fe, fe), false},
      {"srelcmp(1, 1)", srelcmp(1.0f, 1.0f), true},
      {"srelcmp(0, 0)", srelcmp(0.0f, 0.0f), true},
      {"srelcmp(1+2^-23, 1)", srelcmp(1.0f + fe, 1.0f), false},
      {"srelcmp(1+2^-23, 1, 2^-23): not strict", srelcmp(1.0f + fe, 1.0f, fe), true},
      // 2^-52 * 1e-40 underflows to 0 as a 4-byte real but not as an 8-byte one; equal values
      // compare true either way.
      {"srelcmp(1e-40, 1e-40)", srelcmp(1e-40f, 1e-40f), true},
      {"srelcmp NaN", srelcmp(nan_f, 1.0f), false},
      {"srelcmp NaN eps", srelcmp(1.0f, 1.0f, nan_f), false},
      {"sabscmp NaN", sabscmp(nan_f, nan_f), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(Comparisons, SixteenByteUseBinary128) {
  const real16_t one = 1;
  const real16_t tiny = static_cast<real16_t>(0x1p-60);  // invisible next to 1 in 8 or 10 bytes
  const real16_t e = static_cast<real16_t>(0x1p-52);
  // Unlike drelcmp, qrelcmp is strict and gives false for (0, 0), because the quotient 0/0 is NaN.
  // The rows with tolerance 2^-61 guard the precision: if the arguments were narrowed to 8 bytes,
  // 1 + 2^-60 would round to 1, the difference would be 0 and both rows would turn true.
  const Check cases[] = {
      {"qrelcmp(0, 0): 0/0", qrelcmp(0, 0), false},
      {"qrelcmp(1, 1)", qrelcmp(one, one), true},
      {"qrelcmp(1+2^-52, 1): strict", qrelcmp(one + e, one), false},
      {"qrelcmp(1+2^-60, 1)", qrelcmp(one + tiny, one), true},
      {"qabscmp(1, 1+2^-52)", qabscmp(one, one + e), false},
      {"qabscmp(1, 1+2^-60)", qabscmp(one, one + tiny), true},
      {"qabscmp(1, 1+2^-60, 2^-61)", qabscmp(one, one + tiny, tiny / 2), false},
      {"qrelcmp(1+2^-60, 1, 2^-61)", qrelcmp(one + tiny, one, tiny / 2), false},
      {"qrelcmp NaN", qrelcmp(static_cast<real16_t>(nan_d), one), false},
      {"qabscmp NaN", qabscmp(static_cast<real16_t>(nan_d), one), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // The 16-byte kind really carries 2^-60 next to 1.
  EXPECT_NE(one + tiny, one);
}

// ---- Kernels ----

TEST(Kernels, CwrapIsFlooredModuloWithPositiveZero) {
  struct Case {
    double lo, hi, x, expected;
  };
  // Rows cover values above, below and on the ends of [lo, hi). For x = -2 on [-1, 3) the width is
  // 4 and x - lo = -1, whose floored remainder is 3, giving 3 - 1 = 2; a truncated remainder would
  // leave -2. The upper end maps to lo. The last two rows have zero and negative width and must
  // leave x unchanged.
  const Case cases[] = {
      {0.0, 1.0, 1.25, 0.25},  {0.0, 1.0, -0.25, 0.75}, {0.0, 1.0, 1.0, 0.0},
      {0.0, 1.0, -1.0, 0.0},   {0.0, 1.0, -0.0, 0.0},   {0.0, 1.0, 0.5, 0.5},
      {-1.0, 3.0, 5.0, 1.0},   {-1.0, 3.0, -2.0, 2.0},  {-1.0, 3.0, -1.0, -1.0},
      {-1.0, 3.0, 3.0, -1.0},  {2.0, 2.0, 7.5, 7.5},    {3.0, 2.0, 7.5, 7.5},
  };
  for (const auto& c : cases) {
    double a = c.x;
    cwrap(&a, c.lo, c.hi, 1);
    EXPECT_EQ(a, c.expected) << "cwrap(" << c.x << ") on [" << c.lo << ", " << c.hi << ")";
    // The EXPECT_EQ above passes for -0.0 as well, so the sign needs its own check. Inputs such as
    // -1.0 on [0, 1) are where it matters: fmod(-1, 1) is -0.0, and a kernel returning that
    // directly would fail here.
    EXPECT_FALSE(std::signbit(a) && c.expected == 0.0) << "-0 from " << c.x;
  }
  // The whole array is wrapped.
  std::vector<double> v = {1.25, -0.25, 1.0, 2.5};
  cwrap(v.data(), 0.0, 1.0, 4);
  EXPECT_EQ(v, (std::vector<double>{0.25, 0.75, 0.0, 0.5}));
}

TEST(Kernels, ChsignAndAbsvalActOnTheSignBit) {
  std::vector<double> a = {0.0, -0.0, 3.0, -2.0};
  chsign(a.data(), 4);
  // Negation has to flip the sign of zero too. An implementation written as 0 - a would give +0.0
  // for an input of +0.0 and fail.
  EXPECT_EQ(bits(a[0]), bits(-0.0));
  EXPECT_EQ(bits(a[1]), bits(0.0));
  EXPECT_EQ(a[2], -3.0);
  EXPECT_EQ(a[3], 2.0);
  std::vector<double> b = {-0.0, 0.0, -2.0, 5.0};
  absval(b.data(), 4);
  EXPECT_EQ(bits(b[0]), bits(0.0));
  EXPECT_EQ(bits(b[1]), bits(0.0));
  EXPECT_EQ(b[2], 2.0);
  EXPECT_EQ(b[3], 5.0);
}

TEST(Kernels, ScalarFunctions) {
  // The second argument is the number of refinement steps, so these values pin each iterate and
  // not just the limit. They approach W(1) = 0.5671432904...: 0.5554 with no step, 0.56706 after
  // one, 0.56714329 after two. Changing the starting guess or the update formula breaks them even
  // if the iteration still converges.
  EXPECT_EQ(lambert_w0(1.0, 0), 0.555392932694682);
  EXPECT_EQ(lambert_w0(1.0, 1), 0.5670644843694983);
  EXPECT_EQ(lambert_w0(1.0, 2), 0.5671432869157311);
  EXPECT_EQ(lambert_w0(1.0, -3), 0.555392932694682);  // no steps for n < 0
  // At x = 0 the result has to be exactly +0.0 however many steps run, so an update that divides
  // by the current iterate would fail by producing NaN.
  for (int32_t n : {0, 1, 5}) EXPECT_EQ(bits(lambert_w0(0.0, n)), bits(0.0));

  struct Case {
    double x, step, dstep;
  };
  // The ramp runs between 0 and 1, with value 0.5 and slope 2 at its middle. Already at 1e-4 and
  // 0.9999 the step must be exactly 0 or 1 and its derivative exactly 0, and the same holds at and
  // beyond the ends.
  const Case cases[] = {
      {0.5, 0.5, 2.0},     {0.9999, 1.0, 0.0}, {1.0, 1.0, 0.0},  {2.0, 1.0, 0.0},
      {1e-4, 0.0, 0.0},    {0.0, 0.0, 0.0},    {-1.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(math_stepf(c.x), c.step) << c.x;
    EXPECT_EQ(math_dstepf(c.x), c.dstep) << c.x;
  }
  // Inside the ramp the step rises strictly and is symmetric about 0.5.
  EXPECT_GT(math_stepf(0.6), 0.5);
  // The two halves are computed separately and may round differently, hence a tolerance here
  // instead of exact equality.
  EXPECT_NEAR(math_stepf(0.3) + math_stepf(0.7), 1.0, 1e-15);
  EXPECT_GT(math_dstepf(0.3), 0.0);
}

TEST(Kernels, LocalExtremaStartValues) {
  const double none = 1.0;
  // The start value of vlmin is 9.9e21 rounded to a 4-byte real and widened again, while vlmax
  // starts from -9.9e21 in full 8-byte precision. The two are therefore not mirror images, and
  // writing both with the same constant would fail this bit comparison.
  EXPECT_EQ(bits(vlmin(&none, 0)), 0x4480C570C0000000ull);
  EXPECT_EQ(vlmin(&none, 0), 9.89999960027036e21);
  EXPECT_EQ(vlmax(&none, 0), -9.9e21);
  const std::vector<double> big = {1e22, 2e22};
  // The start value takes part in the comparison, so it is a limit on the result: entries all
  // above it, as here, never replace it. The same happens below for vlmax with entries under
  // -9.9e21.
  EXPECT_EQ(vlmin(big.data(), 2), 9.89999960027036e21);
  const std::vector<double> low = {-1e22, -2e22};
  EXPECT_EQ(vlmax(low.data(), 2), -9.9e21);
  const std::vector<double> v = {3.0, -7.0, 5.0, 1.0};
  EXPECT_EQ(vlmax(v.data(), 4), 5.0);
  EXPECT_EQ(vlmin(v.data(), 4), -7.0);
}

TEST(Kernels, LocalInnerProductsSumInIndexOrder) {
  // (1*1 + 2^53) - 2^53 is 0 in index order; any other order gives 1.
  const double t = 0x1p53;
  const std::vector<double> a = {1.0, t, -t};
  const std::vector<double> one = {1.0, 1.0, 1.0};
  // 1 + 2^53 lies halfway between two doubles and rounds to even, back to 2^53, so the 1 is lost
  // before -2^53 is added. A reordered or vectorised sum could keep the 1.
  EXPECT_EQ(vlsc2(a.data(), one.data(), 3), 0.0);
  EXPECT_EQ(vlsc3(a.data(), one.data(), one.data(), 3), 0.0);
  // Products are formed left to right: (1e308*10)*0.1 overflows, 1e308*(10*0.1) would not.
  const double b = 1e308, c = 10.0, d = 0.1;
  EXPECT_TRUE(std::isinf(vlsc3(&b, &c, &d, 1)));
  EXPECT_EQ(vlsc2(a.data(), a.data(), 0), 0.0);
}

// Every element-wise kernel, its result on a small input, and its n = 0 and n < 0 behaviour.
TEST(Kernels, ElementWiseTable) {
  using vec = std::vector<double>;
  // B, C, D and E are captured by reference in the lambdas below, so they must outlive the table.
  // Their values are integers or binary fractions, which keeps the expected results exact, and
  // they include negative entries for the min, max and sign kernels.
  const vec B = {1.0, -2.0, 4.0};
  const vec C = {3.0, 0.5, -1.0};
  const vec D = {2.0, 2.0, 0.25};
  const vec E = {-1.0, 4.0, 8.0};
  struct Case {
    std::string name;
    // Also serves as the reference for the calls with n <= 0, which must leave it untouched.
    vec a0;  // output before the call
    std::function<void(double*, int32_t)> call;
    vec expected;
  };
  // Some formulas are easy to misread. cdiv and cdiv2 divide the constant by the element: 2/4 =
  // 0.5. add2s1 scales a, add2s2 scales b: 2*5 + 1 = 11 against 5 + 2*1 = 7. dir_update is b +
  // c1*(a - c2*c): 1 + 2*(5 - 4*3) = -13. colsub5 is b*c - d*e: 1*3 - 2*(-1) = 5. add3s2
  // overwrites a, add3s2_acc adds to it: 14 against 19.
  const Case cases[] = {
      {"rzero", {5, 6, 7}, [](double* a, int32_t n) { rzero(a, n); }, {0, 0, 0}},
      {"rone", {5, 6, 7}, [](double* a, int32_t n) { rone(a, n); }, {1, 1, 1}},
      {"copy", {5, 6, 7}, [&](double* a, int32_t n) { copy(a, B.data(), n); }, B},
      {"cfill", {5, 6, 7}, [](double* a, int32_t n) { cfill(a, 2.5, n); }, {2.5, 2.5, 2.5}},
      {"cadd", {5, 6, 7}, [](double* a, int32_t n) { cadd(a, 1.0, n); }, {6, 7, 8}},
      {"cadd2", {5, 6, 7}, [&](double* a, int32_t n) { cadd2(a, B.data(), 1.0, n); }, {2, -1, 5}},
      {"cmult", {5, 6, 7}, [](double* a, int32_t n) { cmult(a, 2.0, n); }, {10, 12, 14}},
      {"cmult2", {5, 6, 7}, [&](double* a, int32_t n) { cmult2(a, B.data(), 2.0, n); },
       {2, -4, 8}},
      {"cdiv", {4, -8, 0.5}, [](double* a, int32_t n) { cdiv(a, 2.0, n); }, {0.5, -0.25, 4}},
      {"cdiv2", {5, 6, 7}, [&](double* a, int32_t n) { cdiv2(a, B.data(), 2.0, n); },
       {2, -1, 0.5}},
      {"power", {5, 6, 7}, [&](double* a, int32_t n) { power(a, D.data(), 3.0, n); },
       {8, 8, 0.015625}},
      {"sqrt_inplace", {4, 9, 0.25}, [](double* a, int32_t n) { sqrt_inplace(a, n); },
       {2, 3, 0.5}},
      {"add2", {5, 6, 7}, [&](double* a, int32_t n) { add2(a, B.data(), n); }, {6, 4, 11}},
      {"add3", {5, 6, 7}, [&](double* a, int32_t n) { add3(a, B.data(), C.data(), n); },
       {4, -1.5, 3}},
      {"add4", {5, 6, 7},
       [&](double* a, int32_t n) { add4(a, B.data(), C.data(), D.data(), n); }, {6, 0.5, 3.25}},
      {"sub2", {5, 6, 7}, [&](double* a, int32_t n) { sub2(a, B.data(), n); }, {4, 8, 3}},
      {"sub3", {5, 6, 7}, [&](double* a, int32_t n) { sub3(a, B.data(), C.data(), n); },
       {-2, -2.5, 5}},
      {"add2s1", {5, 6, 7}, [&](double* a, int32_t n) { add2s1(a, B.data(), 2.0, n); },
       {11, 10, 18}},
      {"add2s2", {5, 6, 7}, [&](double* a, int32_t n) { add2s2(a, B.data(), 2.0, n); },
       {7, 2, 15}},
      {"addsqr2s2", {5, 6, 7}, [&](double* a, int32_t n) { addsqr2s2(a, B.data(), 2.0, n); },
       {7, 14, 39}},
      {"add3s2", {5, 6, 7},
       [&](double* a, int32_t n) { add3s2(a, B.data(), C.data(), 2.0, 4.0, n); }, {14, -2, 4}},
      {"add3s2_acc", {5, 6, 7},
       [&](double* a, int32_t n) { add3s2_acc(a, B.data(), C.data(), 2.0, 4.0, n); },
       {19, 4, 11}},
      {"dir_update", {5, 6, 7},
       [&](double* a, int32_t n) { dir_update(a, B.data(), C.data(), 2.0, 4.0, n); },
       {-13, 6, 26}},
      {"add4s3", {5, 6, 7},
       [&](double* a, int32_t n) { add4s3(a, B.data(), C.data(), D.data(), 1.0, 2.0, 4.0, n); },
       {15, 7, 3}},
      {"add5s4", {5, 6, 7},
       [&](double* a, int32_t n) {
         // Accumulates into a: for the first entry 5 + 1*1 + 2*3 + 4*2 + 0.5*(-1) = 19.5. add4s3
         // above overwrites a instead, giving 15 without the 5.
         add5s4(a, B.data(), C.data(), D.data(), E.data(), 1.0, 2.0, 4.0, 0.5, n);
       },
       {19.5, 15, 14}},
      {"col2", {5, 6, 7}, [&](double* a, int32_t n) { col2(a, B.data(), n); }, {5, -12, 28}},
      {"col3", {5, 6, 7}, [&](double* a, int32_t n) { col3(a, B.data(), C.data(), n); },
       {3, -1, -4}},
      {"addcol3", {5, 6, 7}, [&](double* a, int32_t n) { addcol3(a, B.data(), C.data(), n); },
       {8, 5, 3}},
      {"addcol4", {5, 6, 7},
       [&](double* a, int32_t n) { addcol4(a, B.data(), C.data(), D.data(), n); }, {11, 4, 6}},
      {"addcol3s2", {5, 6, 7},
       [&](double* a, int32_t n) { addcol3s2(a, B.data(), C.data(), 2.0, n); }, {11, 4, -1}},
      {"subcol3", {5, 6, 7}, [&](double* a, int32_t n) { subcol3(a, B.data(), C.data(), n); },
       {2, 7, 11}},
      {"subcol4", {5, 6, 7},
       [&](double* a, int32_t n) { subcol4(a, B.data(), C.data(), D.data(), n); }, {-1, 8, 8}},
      {"colsub5", {5, 6, 7},
       [&](double* a, int32_t n) { colsub5(a, B.data(), C.data(), D.data(), E.data(), n); },
       {5, -9, -6}},
      {"invcol1", {4, -0.5, 8}, [](double* a, int32_t n) { invcol1(a, n); }, {0.25, -2, 0.125}},
      {"invers2", {5, 6, 7}, [&](double* a, int32_t n) { invers2(a, B.data(), n); },
       {1, -0.5, 0.25}},
      {"invcol2", {5, 6, 7}, [&](double* a, int32_t n) { invcol2(a, B.data(), n); },
       {5, -3, 1.75}},
      {"invcol3", {5, 6, 7}, [&](double* a, int32_t n) { invcol3(a, B.data(), D.data(), n); },
       {0.5, -1, 16}},
      {"vdot2", {5, 6, 7},
       [&](double* a, int32_t n) { vdot2(a, B.data(), C.data(), D.data(), E.data(), n); },
       {-1, -2, -7}},
      {"vdot3", {5, 6, 7},
       [&](double* a, int32_t n) {
         // The first three arrays are the components of one vector, the next three those of the
         // other. First entry: 1*(-1) + 3*2 + 2*1 = 7.
         vdot3(a, B.data(), C.data(), D.data(), E.data(), D.data(), B.data(), n);
       },
       {7, -11, 32.75}},
      {"pwmax2", {5, -6, 7}, [&](double* a, int32_t n) { pwmax2(a, B.data(), n); }, {5, -2, 7}},
      {"pwmax3", {5, 6, 7}, [&](double* a, int32_t n) { pwmax3(a, B.data(), C.data(), n); },
       {3, 0.5, 4}},
      {"cpwmax2", {5, -6, 7}, [](double* a, int32_t n) { cpwmax2(a, 0.0, n); }, {5, 0, 7}},
      {"cpwmax3", {5, 6, 7}, [&](double* a, int32_t n) { cpwmax3(a, B.data(), 0.0, n); },
       {1, 0, 4}},
      {"pwmin2", {5, -6, 7}, [&](double* a, int32_t n) { pwmin2(a, B.data(), n); },
       {1, -6, 4}},
      {"pwmin3", {5, 6, 7}, [&](double* a, int32_t n) { pwmin3(a, B.data(), C.data(), n); },
       {1, -2, -1}},
      {"cpwmin2", {5, -6, 7}, [](double* a, int32_t n) { cpwmin2(a, 0.0, n); }, {0, -6, 0}},
      {"cpwmin3", {5, 6, 7}, [&](double* a, int32_t n) { cpwmin3(a, B.data(), 0.0, n); },
       {0, -2, 0}},
      {"chsign", {5, -6, 7}, [](double* a, int32_t n) { chsign(a, n); }, {-5, 6, -7}},
      {"absval", {5, -6, 7}, [](double* a, int32_t n) { absval(a, n); }, {5, 6, 7}},
      {"cwrap", {5, -6, 7}, [](double* a, int32_t n) { cwrap(a, 0.0, 4.0, n); }, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    vec a = c.a0;
    c.call(a.data(), 3);
    EXPECT_EQ(a, c.expected) << c.name;
    // A negative count must act like zero. A loop that converted n to an unsigned type would run
    // far past the three entries.
    for (int32_t n : {0, -1}) {
      vec u = c.a0;
      c.call(u.data(), n);
      EXPECT_EQ(u, c.a0) << c.name << " with n = " << n;
    }
  }
}

TEST(Kernels, RoundingOrderIsTheWrittenOne) {
  const double t = 0x1p53;
  // Accumulating kernels add their terms to a(i) left to right: (1 + 2^53) - 2^53 = 0.
  double a = 1.0;
  const double b = t, c = -t;
  // Adding b + c first would cancel exactly and leave 1, so this fails if the two scaled terms are
  // combined before being added to a.
  add3s2_acc(&a, &b, &c, 1.0, 1.0, 1);
  EXPECT_EQ(a, 0.0);
  a = 1.0;
  const double z = 0.0;
  add5s4(&a, &b, &c, &z, &z, 1.0, 1.0, 1.0, 1.0, 1);
  EXPECT_EQ(a, 0.0);
  // Triple products left to right: (1e308*10)*0.1 overflows.
  const double big = 1e308, ten = 10.0, tenth = 0.1;
  a = 0.0;
  addcol4(&a, &big, &ten, &tenth, 1);
  EXPECT_TRUE(std::isinf(a));
  a = 0.0;
  // (1e308*10) is already infinite and multiplying by 0.1 cannot bring it back, whereas s*(b*c)
  // would stay finite at about 1e308.
  addcol3s2(&a, &ten, &tenth, big, 1);  // (s*b)*c
  EXPECT_TRUE(std::isinf(a));
  a = 0.0;
  addsqr2s2(&a, &big, 10.0, 1);  // (c1*b)*b
  EXPECT_TRUE(std::isinf(a));
  // Output may be an input.
  std::vector<double> v = {1.0, 2.0};
  // Doubling gives {2, 4} and squaring that gives {4, 16}. It holds because each entry is read
  // before the same entry is written, so a no-alias qualifier on the arguments would break this
  // use.
  add2(v.data(), v.data(), 2);
  col2(v.data(), v.data(), 2);
  EXPECT_EQ(v, (std::vector<double>{4.0, 16.0}));
}

TEST(Kernels, IzeroRowZeroAndCross) {
  std::vector<int32_t> iv = {4, 5, 6};
  izero(iv.data(), 0);
  EXPECT_EQ(iv, (std::vector<int32_t>{4, 5, 6}));
  izero(iv.data(), 2);
  EXPECT_EQ(iv, (std::vector<int32_t>{0, 0, 6}));

  // 3 x 2 matrix column by column; row 1 (the second) cleared.
  std::vector<double> m = {1, 2, 3, 4, 5, 6};
  // Storage is by columns with 3 rows, so the second row sits at positions 1 and 1 + 3 = 4. The
  // row index counts from 0.
  row_zero(m.data(), 3, 2, 1);
  EXPECT_EQ(m, (std::vector<double>{1, 0, 3, 4, 0, 6}));
  // With zero columns there is nothing to clear, even though the row index is valid.
  row_zero(m.data(), 3, 0, 0);
  EXPECT_EQ(m, (std::vector<double>{1, 0, 3, 4, 0, 6}));

  // x cross y = z, y cross z = x.
  const std::vector<double> v1 = {1, 0}, v2 = {0, 1}, v3 = {0, 0};
  const std::vector<double> w1 = {0, 0}, w2 = {1, 0}, w3 = {0, 1};
  // Filled with 9, so a component the kernel fails to write shows up even where the expected value
  // is 0.
  std::vector<double> u1(2, 9), u2(2, 9), u3(2, 9);
  // Components are kept in separate arrays, one entry per point. Point 0 is (1,0,0) x (0,1,0) =
  // (0,0,1) and point 1 is (0,1,0) x (0,0,1) = (1,0,0), so swapping the operands would flip the
  // signs.
  vcross(u1.data(), u2.data(), u3.data(), v1.data(), v2.data(), v3.data(), w1.data(),
         w2.data(), w3.data(), 2);
  EXPECT_EQ(u1, (std::vector<double>{0, 1}));
  EXPECT_EQ(u2, (std::vector<double>{0, 0}));
  EXPECT_EQ(u3, (std::vector<double>{1, 0}));
  vcross(u1.data(), u2.data(), u3.data(), v1.data(), v2.data(), v3.data(), w1.data(),
         w2.data(), w3.data(), 0);
  EXPECT_EQ(u3, (std::vector<double>{1, 0}));
}

// ---- Masked kernels ----

TEST(Kernels, MaskedCopiesInBothLayouts) {
  using vec = std::vector<double>;
  const vec b = {10, 11, 12, 13, 14};
  // Count-slot layout: slot 0 holds the count (here also a valid position, 0, which must not be
  // touched since slot 0 is never read); entries 1..2 are positions 3 and 1.
  const std::vector<int32_t> mask0 = {0, 3, 1};
  // The same positions without the count slot, in deliberately descending order so that the gather
  // and scatter tests can tell list order from position order.
  const std::vector<int32_t> mask = {3, 1};

  vec a(5, -1.0);
  // Source and target use the same position: a[3] = b[3] and a[1] = b[1]. The -1 fill reveals a
  // write anywhere else.
  masked_copy_0(a.data(), b.data(), mask0.data(), 5, 2);
  EXPECT_EQ(a, (vec{-1, 11, -1, 13, -1}));
  a.assign(5, -1.0);
  masked_copy(a.data(), b.data(), mask.data(), 5, 2);
  EXPECT_EQ(a, (vec{-1, 11, -1, 13, -1}));

  vec g(3, -1.0);
  // Gathering packs in mask order: g[0] = b[3] = 13, g[1] = b[1] = 11. The third entry lies past
  // the count and keeps its fill.
  masked_gather_copy_0(g.data(), b.data(), mask0.data(), 5, 2);
  EXPECT_EQ(g, (vec{13, 11, -1}));
  g.assign(3, -1.0);
  masked_gather_copy(g.data(), b.data(), mask.data(), 5, 2);
  EXPECT_EQ(g, (vec{13, 11, -1}));

  const vec s = {7, 8};
  a.assign(5, -1.0);
  // The reverse of the gather: s[0] = 7 goes to position 3 and s[1] = 8 to position 1.
  masked_scatter_copy_0(a.data(), s.data(), mask0.data(), 5, 2);
  EXPECT_EQ(a, (vec{-1, 8, -1, 7, -1}));
  a.assign(5, -1.0);
  masked_scatter_copy(a.data(), s.data(), mask.data(), 5, 2);
  EXPECT_EQ(a, (vec{-1, 8, -1, 7, -1}));

  a.assign(5, -1.0);
  cfill_mask(a.data(), 2.5, 5, mask.data(), 2);
  EXPECT_EQ(a, (vec{-1, 2.5, -1, 2.5, -1}));

  // m = 0 touches nothing.
  a.assign(5, -1.0);
  masked_copy_0(a.data(), b.data(), mask0.data(), 5, 0);
  masked_scatter_copy(a.data(), s.data(), mask.data(), 5, 0);
  cfill_mask(a.data(), 2.5, 5, mask.data(), 0);
  EXPECT_EQ(a, vec(5, -1.0));
}

TEST(Kernels, FaceMaskedGatherPicksTheFacetPlane) {
  // Two elements of 3 x 3 x 3 points; b(p, q, f, e) = p + 10 q + 100 f + 1000 e with extents
  // (3, 3, 6, 2), all positions from 0.
  const int32_t lx = 3, np = 3, nq = 3;
  std::vector<double> b(static_cast<size_t>(np * nq * 6 * 2));
  for (int e = 0; e < 2; ++e)
    for (int f = 0; f < 6; ++f)
      for (int q = 0; q < nq; ++q)
        for (int p = 0; p < np; ++p) b[p + np * (q + nq * (f + 6 * e))] = p + 10 * q + 100 * f + 1000 * e;
  // Linear position of a point, i fastest and the element slowest. For (2, 1, 0, 1) it is 2 + 3*(1
  // + 3*(0 + 3*1)) = 32, which the kernel has to split back into its indices.
  auto pos = [&](int i, int j, int k, int e) { return i + lx * (j + lx * (k + lx * e)); };
  // Point (ix, iy, iz, e) = (2, 1, 0, 1) on facets 1, 2, 4, then invalid facets 6 and -1.
  const int32_t pt = pos(2, 1, 0, 1);
  const std::vector<int32_t> mask = {5, pt, pt, pt, pt, pt};
  // Runs parallel to mask, including the count in slot 0, so entry k of both lists fills a[k - 1].
  // The same point appears with several facets because a point on an edge or corner belongs to
  // more than one.
  const std::vector<int32_t> facet = {5, 1, 2, 4, 6, -1};
  std::vector<double> a(5, -7.0);
  face_masked_gather_copy_0(a.data(), b.data(), mask.data(), facet.data(), lx, lx, lx, 5, np, nq);
  EXPECT_EQ(a[0], 1 + 10 * 0 + 100 * 1 + 1000);  // (iy, iz)
  EXPECT_EQ(a[1], 2 + 10 * 0 + 100 * 2 + 1000);  // (ix, iz)
  EXPECT_EQ(a[2], 2 + 10 * 1 + 100 * 4 + 1000);  // (ix, iy)
  // An invalid facet number skips the write but still uses up its slot, so the output stays
  // aligned with the mask.
  EXPECT_EQ(a[3], -7.0);
  EXPECT_EQ(a[4], -7.0);
  // Facet 0 of point (0, 2, 1, 0).
  const std::vector<int32_t> mask1 = {1, pos(0, 2, 1, 0)}, facet1 = {1, 0};
  face_masked_gather_copy_0(a.data(), b.data(), mask1.data(), facet1.data(), lx, lx, lx, 1, np,
                            nq);
  EXPECT_EQ(a[0], 2 + 10 * 1);
}

// ---- Small matrices ----

TEST(Kernels, Matinv3) {
  // det = 1, inverse in integers.
  const mat3_t A = {{{1, 2, 3}, {0, 1, 4}, {5, 6, 0}}};
  const mat3_t expected = {{{-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}}};
  EXPECT_EQ(matinv3(A), expected);
  EXPECT_EQ(matinv39(1, 2, 3, 0, 1, 4, 5, 6, 0), expected);
  // Not symmetric in rows and columns: the transpose inverts the transpose.
  const mat3_t At = {{{1, 0, 5}, {2, 1, 6}, {3, 4, 0}}};
  const mat3_t Bt = matinv3(At);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(Bt[i][j], expected[j][i]);
  // Singular: no test, IEEE results.
  const mat3_t S = {{{1, 2, 3}, {2, 4, 6}, {1, 1, 1}}};
  const mat3_t Si = matinv3(S);
  EXPECT_FALSE(std::isfinite(Si[0][0]));
}

// ---- Sorting ----

TEST(Sorting, HeapSortAndItsInverse) {
  std::vector<int32_t> a = {3, 1, 2};
  std::vector<int32_t> ind(3, -5);
  // ind receives, for each sorted slot, the position its value came from, counted from 0. The
  // value 1 was at 1, 2 at 2 and 3 at 0, giving {1, 2, 0}. Unsorting writes a[ind[k]] = sorted[k].
  sort_i4(a.data(), ind.data(), 3);
  EXPECT_EQ(a, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(ind, (std::vector<int32_t>{1, 2, 0}));
  unsort_i4(a.data(), ind.data(), 3);
  EXPECT_EQ(a, (std::vector<int32_t>{3, 1, 2}));

  // Ties: the heap sort's own order, step by step (a stable sort would give 1, 3, 0, 2).
  std::vector<int32_t> t = {2, 1, 2, 1};
  std::vector<int32_t> tind(4);
  sort_i4(t.data(), tind.data(), 4);
  EXPECT_EQ(t, (std::vector<int32_t>{1, 1, 2, 2}));
  // The two 2s come out with position 2 before position 0. Companion arrays are permuted by ind,
  // so switching to another sort would change their order among equal keys.
  EXPECT_EQ(tind, (std::vector<int32_t>{1, 3, 2, 0}));

  std::vector<double> r = {2.0, 1.0, 2.0, 1.0};
  std::vector<int32_t> rind(4);
  sort_r8(r.data(), rind.data(), 4);
  EXPECT_EQ(r, (std::vector<double>{1, 1, 2, 2}));
  EXPECT_EQ(rind, tind);

  // A companion array follows the sort's order and goes back with unsort.
  std::vector<double> comp = {20.0, 10.0, 21.0, 11.0};
  // Entry k takes old entry rind[k]: slots 0 to 3 read positions 1, 3, 2, 0. unsort_r8 with the
  // same list undoes it.
  permute_r8(comp.data(), rind.data(), 4);
  EXPECT_EQ(comp, (std::vector<double>{10, 11, 21, 20}));
  unsort_r8(comp.data(), rind.data(), 4);
  EXPECT_EQ(comp, (std::vector<double>{20, 10, 21, 11}));
  std::vector<int32_t> icomp = {7, 8, 9, 6};
  permute_i4(icomp.data(), rind.data(), 4);
  EXPECT_EQ(icomp, (std::vector<int32_t>{8, 6, 9, 7}));

  // A longer list sorts fully and ind satisfies a[k] = old a[ind[k]].
  std::vector<double> old = {5, -1, 3, 3, 9, 0, -1, 7, 2, 3, 8};
  std::vector<double> s = old;
  std::vector<int32_t> sind(old.size());
  sort_r8(s.data(), sind.data(), static_cast<int32_t>(s.size()));
  for (size_t k = 0; k < s.size(); ++k) {
    if (k > 0) {
      EXPECT_LE(s[k - 1], s[k]);
    }
    EXPECT_EQ(s[k], old[static_cast<size_t>(sind[k])]);
  }
}

TEST(Sorting, ShortListsAndReverse) {
  std::vector<int32_t> one = {4}, oind = {-3};
  // A single entry needs no sorting, but its index must still be set: the -3 has to become 0.
  sort_i4(one.data(), oind.data(), 1);
  EXPECT_EQ(one[0], 4);
  EXPECT_EQ(oind[0], 0);
  std::vector<int32_t> two = {9, 8}, tind(2);
  sort_i4(two.data(), tind.data(), 2);
  EXPECT_EQ(two, (std::vector<int32_t>{8, 9}));
  EXPECT_EQ(tind, (std::vector<int32_t>{1, 0}));
  int32_t none = 5, nind = 6;
  // With no entries neither array is written, index included.
  sort_i4(&none, &nind, 0);
  EXPECT_EQ(none, 5);
  EXPECT_EQ(nind, 6);

  std::vector<int32_t> a = {1, 2, 3, 4, 5}, ind = {0, 1, 2, 3, 4};
  reverse_i4(a.data(), ind.data(), 5);
  EXPECT_EQ(a, (std::vector<int32_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(ind, (std::vector<int32_t>{4, 3, 2, 1, 0}));
  std::vector<double> r = {1, 2, 3, 4};
  std::vector<int32_t> rind = {3, 1, 0, 2};
  // Both arrays are reversed by position, whatever the index values are. Applied after a sort,
  // this gives descending order with ind still naming where each value came from.
  reverse_r8(r.data(), rind.data(), 4);
  EXPECT_EQ(r, (std::vector<double>{4, 3, 2, 1}));
  EXPECT_EQ(rind, (std::vector<int32_t>{2, 0, 1, 3}));
}
