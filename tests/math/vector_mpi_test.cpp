/*
 * Checks reductions across ranks, where some or all vectors are empty. They are collective, so
 * every rank must make the same calls in the same order.
 */
#include <gtest/gtest.h>

#include "comm/comm.hpp"
#include "math/vector_math.hpp"

using namespace vork;

TEST(VectorMpi, ReductionsOfEmptyVectorsOnEveryRank) {
  vector_t empty;
  EXPECT_EQ(vector_glsum(empty), 0.0);
  EXPECT_EQ(vector_glsc2(empty, empty), 0.0);
  // Without values the result is the lowest finite double.
  EXPECT_EQ(vector_glmax(empty), -1.7976931348623157e308);

  // Only rank 0 holds values; every rank gets the same sums.
  vector_t v;
  v.init(pe_rank == 0 ? 3 : 0);
  vector_cfill(v, 2.0);
  EXPECT_EQ(vector_glsum(v), 6.0);
  // Three values of 2 * 2 * 2 give 24.
  EXPECT_EQ(vector_glsc3(v, v, v), 24.0);
  EXPECT_EQ(vector_glmin(v), 2.0);
}
