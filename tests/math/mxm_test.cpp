/*
 * Tests the dense matrix product routines on column-major arrays. The double and single precision
 * products are compared with a plain triple loop over several shapes, after a small case worked
 * out by hand. The libxsmm variants in these two precisions must leave the output untouched, and
 * the quad precision entries must stop with a message.
 */
#include "math/mxm.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/fatal.hpp"
#include "support/mxm_single_thread.hpp"

using namespace vork;

namespace {
// Initialised at namespace scope, so the call runs before the test bodies; the first test asserts
// its result.
const bool single_thread = test::blas_single_thread();

// Column-major reference product with the sums in ascending order.
template <class T>
std::vector<T> ref_product(const std::vector<T>& a, int p, const std::vector<T>& b, int q, int r) {
  std::vector<T> c(p * r, T(0));
  for (int j = 0; j < r; ++j)
    for (int i = 0; i < p; ++i)
      for (int k = 0; k < q; ++k) c[i + p * j] += a[i + p * k] * b[k + q * j];
  return c;
}
}  // namespace

TEST(Mxm, MatrixTimesColumnAndOverwrite) {
  ASSERT_TRUE(single_thread);
  // a = [[1, 2, 3], [4, 5, 6]] column-major, b = (1, -1, 2).
  const std::vector<double> a = {1, 4, 2, 5, 3, 6};
  const std::vector<double> b = {1, -1, 2};
  // The expected entries are 1 - 2 + 6 = 5 and 4 - 5 + 12 = 11; any share of the old 1e300 would
  // swamp them.
  std::vector<double> c = {1e300, -7};  // beta = 0: old content is never read
  mxm(a.data(), 2, b.data(), 3, c.data(), 1);
  EXPECT_EQ(c, (std::vector<double>{5, 11}));
}

TEST(Mxm, ShapesAgreeWithReferenceInBothPrecisions) {
  struct shape {
    int p, q, r;
  };
  for (const auto& s : {shape{2, 3, 1}, shape{5, 5, 25}, shape{8, 6, 36}, shape{14, 14, 196},
                        shape{1, 7, 1}}) {
    std::vector<double> a(s.p * s.q), b(s.q * s.r);
    for (size_t i = 0; i < a.size(); ++i) a[i] = 0.25 + 0.5 * static_cast<double>(i % 7) - 1.0;
    for (size_t i = 0; i < b.size(); ++i) b[i] = 1.0 / (1.0 + static_cast<double>(i % 11));
    // Prefilled with 3.0, so a product that added to the old content would be off by 3.
    std::vector<double> c(s.p * s.r, 3.0);
    mxm(a.data(), s.p, b.data(), s.q, c.data(), s.r);
    const auto want = ref_product(a, s.p, b, s.q, s.r);
    // A tolerance is needed because a BLAS may sum in another order than the reference.
    for (size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(c[i], want[i], 1e-13) << s.p << " " << i;

    std::vector<float> af(a.begin(), a.end()), bf(b.begin(), b.end()), cf(c.size(), 3.0f);
    mxm_blas_sp(af.data(), s.p, bf.data(), s.q, cf.data(), s.r);
    const auto wantf = ref_product(af, s.p, bf, s.q, s.r);
    for (size_t i = 0; i < cf.size(); ++i) EXPECT_NEAR(cf[i], wantf[i], 1e-4f) << s.p << " " << i;
  }
}

TEST(Mxm, LibraryVariantsAndQuadPrecision) {
  const std::vector<double> a = {1, 2, 3, 4};
  std::vector<double> c = {-0.0, 1e-310, 5, 7};
  const auto before = c;
  mxm_libxsmm_dp(a.data(), 2, a.data(), 2, c.data(), 2);
  // The bytes are compared because == would miss -0.0 turning into 0.0. A real product would have
  // written 7, 10, 15, 22.
  EXPECT_EQ(std::memcmp(c.data(), before.data(), sizeof(double) * 4), 0);
  const std::vector<float> af = {1, 2, 3, 4};
  std::vector<float> cf = {-0.0f, 9, 5, 7};
  const auto beforef = cf;
  mxm_libxsmm_sp(af.data(), 2, af.data(), 2, cf.data(), 2);
  EXPECT_EQ(std::memcmp(cf.data(), beforef.data(), sizeof(float) * 4), 0);

  long double q[4] = {1, 2, 3, 4}, qc[4] = {};
  EXPECT_FATAL(mxm_blas_qp(q, 2, q, 2, qc, 2), "Not implemented yet!");
  EXPECT_FATAL(mxm_libxsmm_qp(q, 2, q, 2, qc, 2), "Not implemented yet!");
}
