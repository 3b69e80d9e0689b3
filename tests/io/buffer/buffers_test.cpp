// The output buffers: the element-fastest layout of the 4-D buffers, the precisions, the
// parameter slots shared by every 5-D buffer, and the sizes of the 1-D buffer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "io/buffer/buffer_1d.hpp"
#include "io/buffer/buffer_4d.hpp"
#include "io/buffer/buffer_4d_npar.hpp"
#include "math/vector.hpp"

using namespace vork;

namespace {

// nelv*lx*ly*lz values that are not floats.
std::vector<double> field_values(int32_t n, double shift) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) x[i] = shift + 0.1 * i + 1.0 / (3.0 + i);
  return x;
}

std::vector<double> rounded(const std::vector<double>& x) {
  std::vector<double> r;
  for (double v : x) r.push_back(static_cast<double>(static_cast<float>(v)));
  return r;
}

std::vector<double> contents(vector_t& v) { return {v.x(), v.x() + v.size()}; }

}  // namespace

TEST(Buffers, FourDimensionalLayoutAndPrecision) {
  // nelv 3, (lx, ly, lz) = (2, 3, 4): a round trip in both precisions.
  const int32_t nelv = 3, lx = 2, ly = 3, lz = 4, n = nelv * lx * ly * lz;
  const std::vector<double> x = field_values(n, 0.5);
  for (const bool dp : {true, false}) {
    SCOPED_TRACE(dp ? "double" : "single");
    buffer_4d_t b;
    b.init(dp, 99, 10, 4, nelv, lx, ly, lz);
    EXPECT_EQ(b.dp_precision(), dp);
    EXPECT_EQ(b.global_shape, (std::array<int64_t, 4>{10, lx, ly, lz}));
    EXPECT_EQ(b.local_start, (std::array<int64_t, 4>{4, 0, 0, 0}));
    EXPECT_EQ(b.local_count, (std::array<int64_t, 4>{nelv, lx, ly, lz}));
    EXPECT_EQ((dp ? b.values_double.size : b.values_single.size), n);
    EXPECT_FALSE(dp ? b.values_single.allocated() : b.values_double.allocated());
    b.fill(x.data(), 0);
    // value(e, a, b, c) at e + nelv (a + lx (b + ly c)) holds x(a, b, c, e).
    for (int32_t e = 0; e < nelv; ++e)
      for (int32_t c = 0; c < lz; ++c)
        for (int32_t bb = 0; bb < ly; ++bb)
          for (int32_t a = 0; a < lx; ++a) {
            const int32_t at = e + nelv * (a + lx * (bb + ly * c));
            const double want = x[a + lx * (bb + ly * (c + lz * e))];
            const double got = dp ? b.values_double.data[at] : b.values_single.data[at];
            ASSERT_EQ(got, dp ? want : static_cast<double>(static_cast<float>(want)));
          }
    vector_t v;
    v.init(n);
    b.copy(v);
    EXPECT_EQ(contents(v), dp ? x : rounded(x));
  }

  // nelv 2, lx = ly = lz = 2: the first points of both elements are neighbours.
  buffer_4d_t b;
  b.init(true, 0, 2, 0, 2, 2, 2, 2);
  EXPECT_EQ(b.local_start, (std::array<int64_t, 4>{0, 0, 0, 0}));
  const std::vector<double> y = field_values(16, -1.0);
  b.fill(y.data(), 16);
  EXPECT_EQ(b.values_double.data[0], y[0]);
  EXPECT_EQ(b.values_double.data[1], y[8]);
  EXPECT_EQ(b.values_double.data[2], y[1]);

  // A second init in the other precision keeps the earlier array.
  const double* kept = b.values_double.data.get();
  b.init(false, 0, 2, 0, 2, 2, 2, 2);
  EXPECT_EQ(b.values_double.data.get(), kept);
  EXPECT_EQ(b.values_double.data[1], y[8]);
  EXPECT_TRUE(b.values_single.allocated());
}

TEST(Buffers, ParameterSlotsAreSharedAndLimited) {
  const int32_t nelv = 2, lx = 2, n = nelv * lx * lx * lx;
  const std::vector<double> x1 = field_values(n, 1.0), x2 = field_values(n, 2.0),
                            x3 = field_values(n, 3.0);
  buffer_4d_npar_t b;
  b.init(true, 2, 5, 0, nelv, lx, lx, lx);
  EXPECT_EQ(buffer_4d_npar::npar, 2);
  EXPECT_EQ(buffer_4d_npar::nthpar, 0);
  EXPECT_EQ(b.global_shape, (std::array<int64_t, 5>{5, lx, lx, lx, 2}));
  EXPECT_EQ(b.local_start, (std::array<int64_t, 5>{0, 0, 0, 0, 0}));
  EXPECT_EQ(b.local_count, (std::array<int64_t, 5>{nelv, lx, lx, lx, 2}));
  ASSERT_EQ(b.values_double.size, 2 * n);
  b.fill(x1.data(), n);
  b.fill(x2.data(), n);
  const std::vector<double> after_two(b.values_double.data.get(), b.values_double.data.get() + 2 * n);
  b.fill(x3.data(), n);  // beyond npar: ignored
  EXPECT_EQ(std::vector<double>(b.values_double.data.get(), b.values_double.data.get() + 2 * n),
            after_two);
  EXPECT_EQ(after_two[0], x1[0]);
  EXPECT_EQ(after_two[1], x1[8]);
  EXPECT_EQ(after_two[n], x2[0]);
  EXPECT_EQ(after_two[n + 1], x2[8]);

  vector_t v;
  v.init(n);
  v = 7.0;
  b.copy(v);  // the counter is past npar: nothing
  EXPECT_EQ(contents(v), std::vector<double>(n, 7.0));

  // Initialising another instance restarts the counter of all: the next copy reads slot 1.
  buffer_4d_npar_t other;
  other.init(false, 3, 5, 0, nelv, lx, lx, lx);
  EXPECT_EQ(buffer_4d_npar::npar, 3);
  EXPECT_EQ(other.values_single.size, 3 * n);
  b.copy(v);
  EXPECT_EQ(contents(v), x1);
  b.copy(v);
  EXPECT_EQ(contents(v), x2);
  EXPECT_EQ(buffer_4d_npar::nthpar, 2);

  // Single precision slots hold rounded values; b's init restarts the counter for other.
  other.init(false, 1, 5, 0, nelv, lx, lx, lx);
  other.fill(x3.data(), n);
  other.fill(x1.data(), n);  // beyond npar 1
  b.init(true, 2, 5, 0, nelv, lx, lx, lx);
  other.copy(v);
  EXPECT_EQ(contents(v), rounded(x3));

  // An instance never initialised ignores the shared counter.
  buffer_4d_npar_t fresh;
  other.init(true, 1, 5, 0, nelv, lx, lx, lx);
  fresh.fill(x1.data(), n);
  EXPECT_FALSE(fresh.values_single.allocated());
}

TEST(Buffers, OneDimensionalSizes) {
  const int32_t nelv = 2, lx = 3, ly = 2, lz = 2, n = nelv * lx * ly * lz;
  for (const bool dp : {true, false}) {
    SCOPED_TRACE(dp ? "double" : "single");
    buffer_1d_t b;
    b.init(dp, 3, 7, 5, nelv, lx, ly, lz);
    EXPECT_EQ(b.global_shape, 7 * 12);
    EXPECT_EQ(b.local_start, 5 * 12);
    EXPECT_EQ(b.local_count, n);
    EXPECT_EQ(dp ? b.values_double.size : b.values_single.size, 3 * n);
    const std::vector<double> x = field_values(3 * n, 0.25);
    b.fill(x.data(), 3 * n);
    vector_t v;
    v.init(3 * n);
    b.copy(v);
    EXPECT_EQ(contents(v), dp ? x : rounded(x));
    vector_t head;
    head.init(5);
    b.copy(head);  // as many values as the vector holds
    EXPECT_EQ(contents(head), std::vector<double>(v.x(), v.x() + 5));
  }
  // Three components of 2 million elements of 8^3 points: 3.072e9 values, past 2^31.
  EXPECT_EQ(buffer_1d_t::value_count(3, 2000000, 8, 8, 8), int64_t{3072000000});
  EXPECT_EQ(buffer_1d_t::value_count(0, 2000000, 8, 8, 8), 0);
}
