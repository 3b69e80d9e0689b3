/*
 * Checks the value rules of the tuple types. Two tuples are equal only if their types match and
 * their components agree, integers exactly and reals within a strict tolerance of 2^-52.
 * assign_vector converts between the number kinds a tuple accepts and leaves the target as it was
 * for a foreign kind; assign_tuple does the same for a foreign tuple type.
 */
#include "adt/tuple.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vork {
namespace {

TEST(Tuple, EqualityIsByTypeAndComponents) {
  const tuple_i4_t a(1, 2);
  EXPECT_TRUE(a.equal(tuple_i4_t(1, 2)));
  EXPECT_TRUE(a == tuple_i4_t(1, 2));
  EXPECT_FALSE(a.equal(tuple_i4_t(2, 1)));

  // A pair and a triple with the same leading components differ, in either order.
  const tuple3_i4_t t3(1, 2, 0);
  EXPECT_FALSE(a.equal(t3));
  EXPECT_FALSE(t3.equal(a));
  EXPECT_TRUE(t3.equal(tuple3_i4_t(1, 2, 0)));
  EXPECT_TRUE(tuple4_i4_t(1, 2, 3, 4).equal(tuple4_i4_t(1, 2, 3, 4)));
  EXPECT_FALSE(tuple4_i4_t(1, 2, 3, 4).equal(tuple4_i4_t(1, 2, 3, 5)));
}

TEST(Tuple, RealComponentsCompareWithinStrictTolerance) {
  // Doubles from 0.5 up to 1 are 2^-53 apart, so 0.5 + e53 is a distinct value inside the
  // tolerance. From 1.0 upwards they are 2^-52 apart, so 1.0 + e52 is the next double and sits
  // exactly on the limit.
  const double e52 = 0x1p-52, e53 = 0x1p-53;
  struct row {
    tuple_i4r8_t a, b;
    bool equal;
  };
  const row rows[] = {
      {{1, 1.0}, {1, 1.0 + e52}, false},  // the tolerance is strict
      {{1, 0.5}, {1, 0.5 + e53}, true},
      {{1, 0.5}, {2, 0.5}, false},
      {{1, 0.0}, {1, -0.0}, true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.a.equal(r.b), r.equal) << r.a.a << " " << r.a.b << " vs " << r.b.b;
    EXPECT_EQ(r.b.equal(r.a), r.equal);
  }
  EXPECT_TRUE(tuple_2i4r8_t(1, 2, 0.5).equal(tuple_2i4r8_t(1, 2, 0.5 + e53)));
  EXPECT_FALSE(tuple_2i4r8_t(1, 2, 0.5).equal(tuple_2i4r8_t(1, 3, 0.5)));
  EXPECT_TRUE(tuple_r8_t(0.5, 1.0).equal(tuple_r8_t(0.5 + e53, 1.0)));
  EXPECT_FALSE(tuple_r8_t(0.5, 1.0).equal(tuple_r8_t(0.5, 1.0 + e52)));
  // The components agree numerically; the differing types alone make these two unequal.
  EXPECT_FALSE(tuple_r8_t(1.0, 2.0).equal(tuple_i4r8_t(1, 2.0)));
}

TEST(Tuple, AssignVectorConvertsByKind) {
  tuple_i4r8_t t;
  t.assign_vector(std::array<double, 2>{2.9, 5.5});
  EXPECT_EQ(t.a, 2);
  EXPECT_EQ(t.b, 5.5);
  // Truncation gives -2 here, where rounding down or to nearest would give -3.
  t.assign_vector(std::vector<double>{-2.9, 0.0});  // truncation toward zero
  EXPECT_EQ(t.a, -2);
  EXPECT_EQ(t.b, 0.0);
  t.assign_vector(std::array<int32_t, 3>{7, 8, 9});  // extra values ignored
  EXPECT_EQ(t.a, 7);
  EXPECT_EQ(t.b, 8.0);

  tuple_2i4r8_t u;
  const int32_t ints[] = {1, 2, 3};
  u.assign_vector(ints);
  EXPECT_EQ(u.a, 1);
  EXPECT_EQ(u.b, 2);
  EXPECT_EQ(u.c, 3.0);
  u.assign_vector(std::array<double, 3>{-1.5, 4.99, 0.25});
  EXPECT_EQ(u.a, -1);
  EXPECT_EQ(u.b, 4);
  EXPECT_EQ(u.c, 0.25);

  tuple4_i4_t q;
  q.assign_vector(std::vector<int32_t>{4, 3, 2, 1});
  EXPECT_TRUE(q.equal(tuple4_i4_t(4, 3, 2, 1)));
  tuple_r8_t r;
  r.assign_vector(std::array<double, 2>{0.5, -1.0});
  EXPECT_TRUE(r.equal(tuple_r8_t(0.5, -1.0)));
}

// The source values differ from what the target holds, so an assignment wrongly accepted would
// show in the comparison that follows.
TEST(Tuple, ForeignKindsLeaveTheTupleUnchanged) {
  tuple_i4_t t(1, 2);
  t.assign_vector(std::array<double, 2>{5.0, 6.0});  // reals: not accepted by an integer pair
  EXPECT_TRUE(t.equal(tuple_i4_t(1, 2)));
  t.assign_vector(std::array<int64_t, 2>{5, 6});  // 8-byte integers: not accepted either
  EXPECT_TRUE(t.equal(tuple_i4_t(1, 2)));
  t.assign_tuple(tuple4_i4_t(5, 6, 7, 8));
  EXPECT_TRUE(t.equal(tuple_i4_t(1, 2)));
  t.assign_tuple(tuple_i4_t(3, 4));
  EXPECT_TRUE(t.equal(tuple_i4_t(3, 4)));

  tuple_r8_t r(1.0, 2.0);
  r.assign_vector(std::array<int32_t, 2>{5, 6});
  EXPECT_TRUE(r.equal(tuple_r8_t(1.0, 2.0)));
  tuple_i4r8_t m(1, 2.0);
  // The mixed pair takes double and int32_t, yet float counts as foreign: there is no widening to
  // double.
  m.assign_vector(std::array<float, 2>{5.0f, 6.0f});
  EXPECT_TRUE(m.equal(tuple_i4r8_t(1, 2.0)));
}

}  // namespace
}  // namespace vork
