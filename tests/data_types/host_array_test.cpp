#include "data_types/host_array.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/fatal.hpp"

using namespace vork;

namespace {

std::vector<double> values(const host_array_t& a) {
  return std::vector<double>(a.x(), a.x() + a.size());
}

}  // namespace

TEST(Arrays, HostInitAllocateAndFree) {
  host_array_t a;
  EXPECT_EQ(a.size(), 0);
  EXPECT_FALSE(a.is_allocated());
  a.free();  // safe on a new array
  EXPECT_FALSE(a.is_allocated());

  a.init(0);
  EXPECT_TRUE(a.is_allocated());
  EXPECT_EQ(a.size(), 0);

  a.init(3);
  a.x()[1] = 5.0;
  a.init(5);  // again, with another count: all zeros
  EXPECT_EQ(values(a), std::vector<double>(5, 0.0));

  EXPECT_FATAL(a.allocate(2), "Host array already allocated");
  EXPECT_EQ(a.size(), 5);

  a.free();
  EXPECT_EQ(a.size(), 0);
  EXPECT_FALSE(a.is_allocated());
  EXPECT_EQ(a.x(), nullptr);

  // A negative count is kept as given; nothing is zeroed.
  a.init(-2);
  EXPECT_EQ(a.size(), -2);
  EXPECT_TRUE(a.is_allocated());
}

TEST(Arrays, HostAssign) {
  host_array_t src;
  src.init(3);
  src.x()[0] = 1.0;
  src.x()[1] = 2.0;
  src.x()[2] = 3.0;

  // Equal sizes: values copied into the existing storage.
  host_array_t a;
  a.init(3);
  const double* storage = a.x();
  a = src;
  EXPECT_EQ(a.x(), storage);
  EXPECT_EQ(values(a), (std::vector<double>{1.0, 2.0, 3.0}));

  // Another size: re-created with the source's size.
  host_array_t b;
  b.init(7);
  b = src;
  EXPECT_EQ(b.size(), 3);
  EXPECT_EQ(values(b), (std::vector<double>{1.0, 2.0, 3.0}));
  b.x()[0] = 9.0;
  EXPECT_EQ(src.x()[0], 1.0);

  // From an array without values: the target is emptied.
  host_array_t none;
  b = none;
  EXPECT_EQ(b.size(), 0);
  EXPECT_FALSE(b.is_allocated());

  // From values of count 0 to a new target: the target stays without values.
  host_array_t zero;
  zero.init(0);
  host_array_t fresh;
  fresh = zero;
  EXPECT_FALSE(fresh.is_allocated());
  EXPECT_EQ(fresh.size(), 0);

  // A moved-from array is empty.
  host_array_t moved(std::move(a));
  EXPECT_EQ(values(moved), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_FALSE(a.is_allocated());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(a.size(), 0);          // NOLINT(bugprone-use-after-move)
}
