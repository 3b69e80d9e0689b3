// Global reductions on 1, 2 and 4 ranks; the last rank of a multi-rank run holds no values.
#include <gtest/gtest.h>
#include <mpi.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "comm/comm.hpp"
#include "math/math.hpp"

using namespace vork;

namespace {

// Every rank's copy of x has the same bits as rank 0's.
void expect_same_on_all_ranks(double x, const char* what) {
  uint64_t mine = std::bit_cast<uint64_t>(x), root = mine;
  MPI_Bcast(&root, 1, MPI_UINT64_T, 0, vork_comm);
  EXPECT_EQ(mine, root) << what << " on rank " << pe_rank;
}

// Values of rank r: r + 1 values, the k-th being (r + 1) * (k + 1) * 0.1 (inexact on purpose);
// the last rank of a multi-rank run holds none.
std::vector<double> values_of(int r) {
  std::vector<double> v;
  if (pe_size > 1 && r == pe_size - 1) return v;
  for (int k = 0; k <= r; ++k) v.push_back((r + 1) * (k + 1) * 0.1);
  return v;
}

int32_t count(const std::vector<double>& v) { return static_cast<int32_t>(v.size()); }

}  // namespace

TEST(Reductions, SumsAndProductsOverAllRanks) {
  const std::vector<double> a = values_of(pe_rank);
  const std::vector<double> ones(a.size(), 1.0), twos(a.size(), 2.0);
  const int32_t n = count(a);

  // Expected: each rank's local sum in index order, then the ranks' values in rank order;
  // compare with a tolerance there, since the all-reduce chooses its own combination order.
  double expected_sum = 0.0, expected_sq = 0.0;
  for (int r = 0; r < pe_size; ++r) {
    double s = 0.0, q = 0.0;
    for (double x : values_of(r)) {
      s = s + x;
      q = q + x * x;
    }
    expected_sum += s;
    expected_sq += q;
  }
  const double s = glsum(a.data(), n);
  const double s2 = glsc2(a.data(), ones.data(), n);
  const double s3 = glsc3(a.data(), a.data(), ones.data(), n);
  const double s4 = glsc4(a.data(), a.data(), twos.data(), twos.data(), n);
  EXPECT_NEAR(s, expected_sum, 1e-13);
  EXPECT_EQ(s2, s);  // the same local sums, reduced the same way
  EXPECT_NEAR(s3, expected_sq, 1e-12);
  EXPECT_NEAR(s4, 4.0 * expected_sq, 4e-12);
  expect_same_on_all_ranks(s, "glsum");
  expect_same_on_all_ranks(s3, "glsc3");
  expect_same_on_all_ranks(s4, "glsc4");
}

TEST(Reductions, LocalSumRunsInIndexOrder) {
  // One rank holds (1, 2^53, -2^53): in index order its local sum is 0, otherwise 1.
  const double t = 0x1p53;
  std::vector<double> a;
  if (pe_rank == 0) a = {1.0, t, -t};
  EXPECT_EQ(glsum(a.data(), count(a)), 0.0);
  const std::vector<double> ones(a.size(), 1.0);
  EXPECT_EQ(glsc2(a.data(), ones.data(), count(a)), 0.0);
}

TEST(Reductions, SubnormTakesTheRootAfterTheSum) {
  // Every rank with values holds differences (3, 4): local squares 25 each. With k such ranks
  // the result is sqrt(25 k); a root before the sum would give 5 k.
  std::vector<double> a, b;
  if (!(pe_size > 1 && pe_rank == pe_size - 1)) {
    a = {4.0, 5.0};
    b = {1.0, 1.0};
  }
  const int k = pe_size > 1 ? pe_size - 1 : 1;
  const double r = glsubnorm(a.data(), b.data(), count(a));
  EXPECT_EQ(r, std::sqrt(25.0 * k));
  expect_same_on_all_ranks(r, "glsubnorm");
}

TEST(Reductions, ExtremaOverAllRanks) {
  const std::vector<double> a = values_of(pe_rank);
  const int32_t n = count(a);
  std::vector<int32_t> ia;
  for (double x : a) ia.push_back(static_cast<int32_t>(std::lround(x * 10)) - 3);

  double emax = -1.7976931348623157e308, emin = 1.7976931348623157e308;
  int32_t eimax = -2147483647, eimin = 2147483647;
  for (int r = 0; r < pe_size; ++r)
    for (double x : values_of(r)) {
      emax = std::fmax(emax, x);
      emin = std::fmin(emin, x);
      const int32_t ix = static_cast<int32_t>(std::lround(x * 10)) - 3;
      eimax = std::max(eimax, ix);
      eimin = std::min(eimin, ix);
    }
  EXPECT_EQ(glmax(a.data(), n), emax);
  EXPECT_EQ(glmin(a.data(), n), emin);
  EXPECT_EQ(glimax(ia.data(), n), eimax);
  EXPECT_EQ(glimin(ia.data(), n), eimin);
  expect_same_on_all_ranks(glmax(a.data(), n), "glmax");
}

TEST(Reductions, NoValuesAnywhereGiveTheStartValues) {
  const double d = 3.0;
  const int32_t i = 3;
  const double s = glsum(&d, 0);
  EXPECT_EQ(std::bit_cast<uint64_t>(s), std::bit_cast<uint64_t>(0.0));
  EXPECT_EQ(glsc2(&d, &d, 0), 0.0);
  EXPECT_EQ(glsc3(&d, &d, &d, 0), 0.0);
  EXPECT_EQ(glsc4(&d, &d, &d, &d, 0), 0.0);
  EXPECT_EQ(glsubnorm(&d, &d, 0), 0.0);
  EXPECT_EQ(glmax(&d, 0), -1.7976931348623157e308);
  EXPECT_EQ(glmin(&d, 0), 1.7976931348623157e308);
  EXPECT_EQ(glimax(&i, 0), -2147483647);
  EXPECT_EQ(glimin(&i, 0), 2147483647);
  // A negative count is no values as well.
  EXPECT_EQ(glsum(&d, -2), 0.0);
}

TEST(Reductions, IntegerExtremaKeepTheirStartValuesBeyondRange) {
  // -2147483648 lies below glimax's start, so a rank holding only it contributes the start.
  const int32_t lowest = -2147483647 - 1;
  EXPECT_EQ(glimax(&lowest, 1), -2147483647);
  EXPECT_EQ(glimin(&lowest, 1), lowest);
}
