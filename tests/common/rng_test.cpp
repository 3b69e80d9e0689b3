/*
 * Checks the shared generator rng: a saved seed replays the same numbers, a fixed-seed scope
 * leaves the surrounding stream untouched, and a seed of the wrong length stops the run. The draws
 * all come from one global object, so its state carries over between tests.
 */
#include "common/rng.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/fatal.hpp"

namespace vork {
namespace {

std::vector<double> draw(int n) {
  std::vector<double> v(n);
  for (double& x : v) x = rng.uniform01();
  return v;
}

TEST(Rng, StateRoundTripsThroughTheSeed) {
  (void)draw(5);
  const std::vector<int32_t> saved = rng.get_seed();
  const std::vector<double> a = draw(100);
  rng.put_seed(saved);
  EXPECT_EQ(draw(100), a);
  for (double x : a) {
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
  }
}

TEST(Rng, FixedSeedScopeGivesOneStreamAndLeavesTheCallersStream) {
  const std::vector<int32_t> saved = rng.get_seed();
  const std::vector<double> plain = draw(10);
  // Rewinds to where plain began; the scopes must hand back this state for the last draw to match.
  rng.put_seed(saved);
  std::vector<double> first, second;
  {
    rng_fixed_seed_scope s(3901);
    first = draw(20);
  }
  (void)0;
  {
    rng_fixed_seed_scope s(3901);
    second = draw(20);
  }
  EXPECT_EQ(first, second);
  EXPECT_EQ(draw(10), plain);  // as if the scoped draws had not happened
}

TEST(Rng, SeedsOfWrongLengthStopAndZeroSeedsStillDraw) {
  EXPECT_FATAL(rng.put_seed(std::vector<int32_t>(3, 1)), "rng: a seed must hold 8 words");
  const std::vector<int32_t> saved = rng.get_seed();
  // Even with all words zero, the first two draws must differ.
  rng.put_seed(std::vector<int32_t>(rng_t::seed_size(), 0));
  const std::vector<double> v = draw(4);
  EXPECT_NE(v[0], v[1]);
  rng.put_seed(saved);
}

}  // namespace
}  // namespace vork
