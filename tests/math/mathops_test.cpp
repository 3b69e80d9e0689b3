/*
 * Checks the host vector operations on three-component arrays bit for bit, and that their device
 * counterparts stop with a message. A table pairs a call on a whole fixture with a formula for one
 * entry. The main test runs the call on one fixture and evaluates the formula on a second,
 * untouched one, so both must start from the same values. Separate tests settle product order,
 * signed zeros, NaN and infinity.
 */
#include "math/mathops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/fatal.hpp"

using namespace vork;

namespace {

constexpr int N = 7;  // entries per array; the last one is never in range

// The values depend on nothing but the indices, so two default-constructed objects hold the same
// bits and one can serve as the reference for the other.
struct arrays {
  double a[3][N], b[3][N], c[N];
  arrays() {
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < N; ++i) {
        // Entry 1 is exactly zero in each component, so the table's sign flip has to produce -0.0
        // there.
        a[k][i] = (i == 1) ? 0.0 : std::sin(1.0 + i + 10 * k) * (k + 1);
        b[k][i] = 0.1 * (i + 1) + 0.37 * k;
      }
    for (int i = 0; i < N; ++i) c[i] = 1.0 / (3.0 + i);
  }
};

// Compares representations: 0.0 and -0.0 differ here although == calls them equal, and a NaN
// matches a NaN with the same bits.
bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

constexpr double cm = 0.7;  // the scalars of opadd2cm and opcolv3c

struct op_case {
  std::string name;
  // The count comes before the dimension here, while opcolv and opchsign take the dimension first,
  // so their lambdas swap the two. Both are int32_t, so the compiler would not notice a mix-up.
  std::function<void(arrays&, int32_t n, int32_t gdim)> run;
  // The result is compared without a tolerance, so a formula must round in the same order as the
  // operation it describes.
  std::function<double(const arrays&, int k, int i)> want;  // from the original arrays
};

const std::vector<op_case>& ops() {
  static const std::vector<op_case> table = {
      {"opadd2col",
       [](arrays& x, int32_t n, int32_t g) {
         opadd2col(x.a[0], x.a[1], x.a[2], x.b[0], x.b[1], x.b[2], x.c, n, g);
       },
       [](const arrays& x, int k, int i) { return x.a[k][i] + x.c[i] * x.b[k][i]; }},
      {"opadd2cm",
       [](arrays& x, int32_t n, int32_t g) {
         opadd2cm(x.a[0], x.a[1], x.a[2], x.b[0], x.b[1], x.b[2], cm, n, g);
       },
       [](const arrays& x, int k, int i) { return x.a[k][i] + cm * x.b[k][i]; }},
      {"opcolv3c",
       [](arrays& x, int32_t n, int32_t g) {
         opcolv3c(x.a[0], x.a[1], x.a[2], x.b[0], x.b[1], x.b[2], x.c, cm, n, g);
       },
       [](const arrays& x, int k, int i) { return cm * (x.b[k][i] * x.c[i]); }},
      {"opcolv",
       [](arrays& x, int32_t n, int32_t g) { opcolv(x.a[0], x.a[1], x.a[2], x.c, g, n); },
       [](const arrays& x, int k, int i) { return x.a[k][i] * x.c[i]; }},
      {"opchsign", [](arrays& x, int32_t n, int32_t g) { opchsign(x.a[0], x.a[1], x.a[2], g, n); },
       [](const arrays& x, int k, int i) { return -x.a[k][i]; }},
  };
  return table;
}

}  // namespace

TEST(Mathops, EveryOperationAndDimension) {
  for (const auto& op : ops())
    for (int32_t gdim : {2, 3, 1, 4})
      for (int32_t n : {0, 1, N - 1}) {
        const arrays before;
        arrays x;
        op.run(x, n, gdim);
        // Only gdim 3 reaches the third component; 1 and 4 are expected to act like 2.
        const int ncomp = gdim == 3 ? 3 : 2;
        for (int k = 0; k < 3; ++k)
          for (int i = 0; i < N; ++i) {
            const bool active = k < ncomp && i < n;
            // Entries from n on, and an unused third component, must keep their old bits. With n =
            // 6, index 6 reveals a write one past the end.
            const double want = active ? op.want(before, k, i) : before.a[k][i];
            EXPECT_TRUE(same_bits(x.a[k][i], want))
                << op.name << " gdim " << gdim << " n " << n << " a" << k + 1 << "(" << i
                << ") = " << x.a[k][i] << ", want " << want;
            EXPECT_TRUE(same_bits(x.b[k][i], before.b[k][i])) << op.name;
          }
      }
}

TEST(Mathops, ProductOrderOfOpcolv3c) {
  // The table checks d * (b * c); here the fixture holds entries where (d * b) * c differs.
  const arrays x;
  int differ = 0;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < N; ++i) differ += cm * (x.b[k][i] * x.c[i]) != (cm * x.b[k][i]) * x.c[i];
  // If no entry differed, the table would accept either order of the product.
  EXPECT_GT(differ, 0);
}

TEST(Mathops, SignFlipKeepsEveryBit) {
  const double specials[] = {0.0,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -1.5e300};
  const int n = 6;
  double a1[n], a2[n], a3[n];
  for (int i = 0; i < n; ++i) a1[i] = a2[i] = a3[i] = specials[i];
  opchsign(a1, a2, a3, 3, n);
  // Computing 0 - x would turn 0.0 into +0.0 and fail here; the sign bit itself has to change.
  EXPECT_TRUE(std::signbit(a1[0]) && std::signbit(a2[0]) && std::signbit(a3[0]));
  EXPECT_EQ(a1[0], 0.0);
  EXPECT_FALSE(std::signbit(a3[1]));
  // Two flips cancel, so the starting bits must come back, those of the NaN included.
  opchsign(a1, a2, a3, 3, n);
  for (int i = 0; i < n; ++i)
    for (const double* a : {a1, a2, a3}) EXPECT_TRUE(same_bits(a[i], specials[i])) << i;

  // With c = 0 an infinite b still propagates as NaN.
  double u[1] = {1.0}, v[1] = {2.0}, w[1] = {0.0};
  const double bu[1] = {std::numeric_limits<double>::infinity()}, bv[1] = {3.0};
  // Skipping the work for a zero scalar would leave u at 1.0, whereas 0 * infinity gives NaN. The
  // third b may be null because gdim is 2.
  opadd2cm(u, v, w, bu, bv, nullptr, 0.0, 1, 2);
  EXPECT_TRUE(std::isnan(u[0]));
  EXPECT_EQ(v[0], 2.0);
}

TEST(Mathops, DeviceTwinsStop) {
  const char* msg = "No device backend configured";
  // The array pointers are null, so the stop has to come before any of them is read.
  EXPECT_FATAL(device_opadd2col(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 3),
               msg);
  EXPECT_FATAL(device_opadd2cm(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0, 1, 3),
               msg);
  EXPECT_FATAL(
      device_opcolv3c(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0, 1, 3),
      msg);
  EXPECT_FATAL(device_opcolv(nullptr, nullptr, nullptr, nullptr, 3, 1), msg);
  EXPECT_FATAL(device_opchsign(nullptr, nullptr, nullptr, 3, 1), msg);
}
