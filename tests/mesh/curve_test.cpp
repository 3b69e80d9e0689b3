/*
 * Checks the curve container's life cycle: init, add records, finalize, free. Records wait in a
 * scratch stack until finalize moves them into curve_el and sets size, so the tests expect size 0
 * before that step and a fatal error for adding after it.
 */
#include "mesh/curve.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "support/fatal.hpp"

using namespace vork;

namespace {
// Fills the slots with distinct values, so a swapped edge or value shows up: with base 0.5, edge 2
// and k 3 give 0.5 + 20 + 3 = 23.5.
struct record {
  double data[12][5];
  int32_t type[12];
  explicit record(double base) {
    for (int e = 0; e < 12; ++e) {
      for (int k = 0; k < 5; ++k) data[e][k] = base + 10 * e + k;
      type[e] = e % 3;
    }
  }
  bool same(const struct_curve_t& c) const {
    return std::memcmp(c.curve_data, data, sizeof data) == 0 &&
           std::memcmp(c.curve_type, type, sizeof type) == 0;
  }
};
}  // namespace

TEST(Curve, RecordLayout) {
  // The expected size is 480 + 52 = 532 bytes, plus 4 of padding to reach 536, a multiple of 8.
  static_assert(std::is_trivially_copyable_v<struct_curve_t>);
  // One edge's five values together, edges one after another, then types and index.
  static_assert(sizeof(struct_curve_t) == 60 * sizeof(double) + 13 * sizeof(int32_t) + 4);
  struct_curve_t c;
  EXPECT_EQ(reinterpret_cast<const char*>(&c.curve_data[1][0]) -
                reinterpret_cast<const char*>(&c.curve_data[0][0]),
            static_cast<std::ptrdiff_t>(5 * sizeof(double)));
}

TEST(Curve, CollectThenFinalize) {
  curve_t c;
  c.init(4);
  c.finalize();
  EXPECT_EQ(c.size, 0);
  EXPECT_TRUE(c.curve_el.empty());

  // Three records follow a requested capacity of 1, so the scratch stack must grow without losing
  // any.
  c.init(1);
  const record a(0.5), b(1000.25), d(-7);
  c.add_element(3, a.data, a.type);
  c.add_element(3, b.data, b.type);  // two records of one element: both kept, in order
  c.add_element(8, d.data, d.type);
  EXPECT_EQ(c.size, 0);
  c.finalize();
  ASSERT_EQ(c.size, 3);
  ASSERT_EQ(c.curve_el.size(), 3u);
  EXPECT_EQ(c.curve_el[0].el_idx, 3);
  EXPECT_EQ(c.curve_el[1].el_idx, 3);
  EXPECT_EQ(c.curve_el[2].el_idx, 8);
  EXPECT_TRUE(a.same(c.curve_el[0]));
  EXPECT_TRUE(b.same(c.curve_el[1]));
  EXPECT_TRUE(d.same(c.curve_el[2]));
  EXPECT_EQ(c.scratch.size(), 0);

  c.finalize();  // nothing changes
  EXPECT_EQ(c.size, 3);
  EXPECT_FATAL(c.add_element(0, a.data, a.type), "Zone already finalized");
  EXPECT_EQ(c.size, 3);

  c.free();
  EXPECT_EQ(c.size, 0);
  EXPECT_FALSE(c.finalized);
  EXPECT_TRUE(c.curve_el.empty());
  c.free();
  c.init();
  EXPECT_FALSE(c.finalized);
  c.add_element(1, d.data, d.type);
  c.finalize();
  ASSERT_EQ(c.size, 1);
  EXPECT_TRUE(d.same(c.curve_el[0]));
}
