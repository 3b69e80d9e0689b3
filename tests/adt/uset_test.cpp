#include "adt/uset.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/fatal.hpp"

namespace vork {
namespace {

template <class S, class E>
std::vector<E> walk(S& s) {
  std::vector<E> out;
  s.iter_init();
  while (s.iter_next()) out.push_back(s.iter_value());
  return out;
}

template <class S, class K>
concept can_add = requires(S s, K k) { s.add(k); };

TEST(Uset, InitAddRemoveAndKinds) {
  uset_i4_t s;
  s.init();
  uset_i4_t big;
  big.init(100);
  EXPECT_EQ(s.table_size(), 64);
  EXPECT_EQ(big.table_size(), 128);

  s.add(5);
  s.add(5);
  EXPECT_EQ(s.size(), 1);
  EXPECT_TRUE(s.element(5));
  EXPECT_FALSE(s.element(int64_t{5}));  // a key of another kind is never an element
  s.remove(5);
  EXPECT_FALSE(s.element(5));
  EXPECT_EQ(s.size(), 0);
  // A key of another kind is refused at compile time, never converted.
  static_assert(can_add<uset_i4_t, int32_t>);
  static_assert(!can_add<uset_i4_t, int64_t>);
  static_assert(!can_add<uset_i8_t, int32_t>);
  static_assert(!can_add<uset_r8_t, int32_t>);
}

TEST(Uset, WalksInInsertionOrderAndRestarts) {
  uset_i4_t s;
  s.init();
  for (int32_t k : {3, 1, 2}) s.add(k);
  EXPECT_EQ((walk<uset_i4_t, int32_t>(s)), (std::vector<int32_t>{3, 1, 2}));
  // A second walk starts again at the first element.
  EXPECT_EQ((walk<uset_i4_t, int32_t>(s)), (std::vector<int32_t>{3, 1, 2}));
  s.clear();
  EXPECT_TRUE((walk<uset_i4_t, int32_t>(s)).empty());
  s.add(9);
  s.add(8);
  EXPECT_EQ((walk<uset_i4_t, int32_t>(s)), (std::vector<int32_t>{9, 8}));

  uset_i8_t l;
  l.init(4);
  for (int64_t k = 0; k < 100; ++k) l.add(k * 1000003);
  EXPECT_EQ(l.size(), 100);
  EXPECT_EQ((walk<uset_i8_t, int64_t>(l)).size(), 100u);
}

TEST(Uset, RealElementsCompareWithinTolerance) {
  uset_r8_t s;
  s.init();
  s.add(0.5);
  EXPECT_TRUE(s.element(0.5 + 0x1p-53));
  EXPECT_FALSE(s.element(0.5 + 0x1p-50));
  uset_r8_t t;
  t.init();
  t.add(2.0);
  EXPECT_FALSE(t.element(1.0));  // same start slot, not equal
  EXPECT_FALSE(t.element(2));    // an integer is not an element of a real set
}

TEST(Uset, WithoutATable) {
  uset_i4_t s;
  EXPECT_FALSE(s.element(1));
  EXPECT_EQ(s.size(), 0);
  EXPECT_FATAL(s.clear(), "Hash table not allocated");
  s.add(1);
  EXPECT_EQ(s.size(), 1);
  EXPECT_EQ(s.table_size(), 4);
  s.free();
  EXPECT_EQ(s.size(), 0);
  EXPECT_FALSE(s.iter_next());  // the iterator lost its table
  s.free();
}

}  // namespace
}  // namespace vork
