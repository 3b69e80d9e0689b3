/*
 * Drives the growable stacks of integers, reals, tuples and points through init, push, pop, clear
 * and free, and checks size and capacity apart from each other. Capacity starts at the requested
 * size rounded up to a power of two and doubles when a push finds the stack full. The tests read
 * data() directly to see item order, values left behind and the defaults in positions not yet
 * used.
 */
#include "adt/stack.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vork {
namespace {

TEST(Stack, InitialCapacity) {
  struct row {
    std::optional<int32_t> n;
    int32_t capacity;
    bool warns;
  };
  // 33 rounds up to 64 and 1000 to 1024, while 1 and 32 are powers of two already and stay. 0 and
  // -3 fall back to 32 with the warning; an absent size takes the same 32 silently.
  const row rows[] = {{std::nullopt, 32, false}, {0, 32, true}, {-3, 32, true}, {1, 1, false},
                      {32, 32, false},           {33, 64, false}, {1000, 1024, false}};
  for (const auto& r : rows) {
    stack_i4_t s;
    // The capture encloses init alone because the whole captured text is compared: the silent rows
    // demand an empty string.
    testing::internal::CaptureStdout();
    s.init(r.n);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.capacity(), r.capacity) << r.n.value_or(-999);
    EXPECT_EQ(s.size(), 0);
    EXPECT_TRUE(s.is_empty());
    EXPECT_EQ(out, r.warns ? " *** WARNING: Invalid stack size, using default ***\n" : "");
  }
}

TEST(Stack, PushKeepsOrderAcrossGrowthAndPopReverses) {
  for (int32_t start : {1, 32}) {
    stack_i8_t s;
    s.init(start);
    int32_t expected_cap = start;
    for (int64_t i = 0; i < 100; ++i) {
      // Growth happens on the push that finds the stack full, so the expectation doubles before
      // it. Over 100 pushes a start of 1 passes through 2, 4, 8 and so on to 128, a start of 32
      // through 64 to 128.
      if (s.size() == expected_cap) expected_cap *= 2;
      s.push(1000 + i);
      EXPECT_EQ(s.capacity(), expected_cap);
    }
    ASSERT_EQ(s.size(), 100);
    for (int64_t i = 0; i < 100; ++i) EXPECT_EQ(s.data()[i], 1000 + i);
    for (int64_t i = 99; i >= 0; --i) EXPECT_EQ(s.pop(), 1000 + i);
    EXPECT_TRUE(s.is_empty());
    EXPECT_EQ(s.size(), 0);
  }
  // 33 pushes onto 32 positions: the 33rd doubles to 64.
  stack_r8_t r;
  r.init();
  for (int i = 0; i < 32; ++i) r.push(i * 0.5);
  EXPECT_EQ(r.capacity(), 32);
  r.push(16.0);
  EXPECT_EQ(r.capacity(), 64);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(r.data()[i], i * 0.5);
}

TEST(Stack, PushOfAnItemHeldByTheStackItselfSurvivesGrowth) {
  stack_i4t4_t s;
  s.init(1);
  s.push(tuple4_i4_t(1, 2, 3, 4));
  // The argument refers into the very storage that the growth from 1 to 2 replaces, so its value
  // has to be secured before the old storage goes.
  s.push(s.data()[0]);  // full: the storage is replaced during this push
  ASSERT_EQ(s.size(), 2);
  EXPECT_TRUE(s.data()[1].equal(tuple4_i4_t(1, 2, 3, 4)));
}

TEST(Stack, ClearInitAndFree) {
  stack_i4_t s;
  s.free();  // never initialised
  s.free();
  EXPECT_EQ(s.capacity(), 0);
  EXPECT_EQ(s.data(), nullptr);

  s.init(4);
  for (int32_t i = 0; i < 6; ++i) s.push(i);
  EXPECT_EQ(s.capacity(), 8);
  // Taken only after the growth from 4 to 8, since a doubling may move the items and the pointer
  // would then be stale.
  const int32_t* storage = s.data();
  s.clear();
  EXPECT_EQ(s.size(), 0);
  EXPECT_EQ(s.capacity(), 8);
  EXPECT_EQ(s.data(), storage);  // clear keeps the storage
  s.push(42);
  EXPECT_EQ(s.data()[0], 42);  // next push lands at the first position
  EXPECT_EQ(s.data()[1], 1);   // old values stay
  EXPECT_EQ(s.pop(), 42);
  EXPECT_EQ(s.data()[0], 42);  // pop leaves the position's value

  s.push(7);
  s.init();  // initialising again drops the items
  EXPECT_EQ(s.size(), 0);
  EXPECT_EQ(s.capacity(), 32);
  s.free();
  EXPECT_EQ(s.size(), 0);
  EXPECT_EQ(s.capacity(), 0);

  // An uninitialised stack takes the default capacity on its first push.
  stack_i4_t u;
  u.push(5);
  EXPECT_EQ(u.size(), 1);
  EXPECT_EQ(u.capacity(), 32);
  EXPECT_EQ(u.pop(), 5);
}

TEST(Stack, NewPositionsOfTupleAndPointStacksHoldDefaults) {
  stack_i4t2_t t;
  t.init(4);
  for (int32_t i = 0; i < t.capacity(); ++i) EXPECT_TRUE(t.data()[i].equal(tuple_i4_t(0, 0)));
  for (int32_t i = 0; i < 5; ++i) t.push(tuple_i4_t(i + 1, -i));  // grows to 8
  // Five pushes onto 4 positions leave 5 to 7 unwritten in the half added by growth, which shows
  // that growth fills in defaults just as init does.
  for (int32_t i = 5; i < t.capacity(); ++i) EXPECT_TRUE(t.data()[i].equal(tuple_i4_t(0, 0)));
  EXPECT_TRUE(t.pop().equal(tuple_i4_t(5, -4)));

  stack_i4t4_t q;
  q.init(2);
  for (int32_t i = 0; i < q.capacity(); ++i) EXPECT_TRUE(q.data()[i].equal(tuple4_i4_t(0, 0, 0, 0)));

  stack_pt_t p;
  p.init(2);
  for (int32_t i = 0; i < p.capacity(); ++i) EXPECT_EQ(p.data()[i].id(), -1);
  p.push(point_t(1.0, 2.0, 3.0, 7));
  p.push(point_t(4.0, 5.0, 6.0, 8));
  p.push(point_t(7.0, 8.0, 9.0, 9));  // grows to 4
  // Three pushes fill positions 0 to 2 of 4, so 3 is the one position still holding the default
  // id.
  EXPECT_EQ(p.data()[3].id(), -1);
  const point_t last = p.pop();
  EXPECT_EQ(last.id(), 9);  // items are copied whole, id included
  EXPECT_EQ(last.x[2], 9.0);
  EXPECT_EQ(p.data()[0].id(), 7);

  stack_i4r8t2_t m;
  m.init();
  m.push(tuple_i4r8_t(3, 0.25));
  EXPECT_TRUE(m.pop().equal(tuple_i4r8_t(3, 0.25)));
  stack_2i4r8t3_t n;
  n.init();
  n.push(tuple_2i4r8_t(1, 2, 3.5));
  EXPECT_TRUE(n.pop().equal(tuple_2i4r8_t(1, 2, 3.5)));
}

}  // namespace
}  // namespace vork
