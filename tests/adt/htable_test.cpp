#include "adt/htable.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "support/fatal.hpp"

// Counting global allocator: the table operations outside growth must not allocate.
namespace {
int64_t g_allocations = 0;
}
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace vork {
namespace {

template <class K, class D>
std::vector<K> keys_in_order(htable_t<K, D>& t) {
  std::vector<K> out;
  htable_iter_t<K, D> it;
  it.init(t);
  while (it.next()) out.push_back(it.key());
  return out;
}

/// The first `count` 8-byte keys from `from` on whose home slot in a table of `size` is `home`.
std::vector<int64_t> keys_with_home(int32_t size, int32_t home, int count, int64_t from = 0) {
  htable_i8_t<> t;
  t.init(size);
  std::vector<int64_t> out;
  for (int64_t k = from; static_cast<int>(out.size()) < count; ++k)
    if (t.hash(k, 0) == home) out.push_back(k);
  return out;
}

TEST(HtableHash, WorkedValues) {
  htable_i4_t<> i4;
  htable_i8_t<> i8;
  htable_r8_t<> r8;
  htable_i4t2_t<> i4t2;
  htable_i4t4_t<> i4t4;
  htable_pt_t<> pt;
  for (auto* t : {&i4}) t->init(16);
  i8.init(16);
  r8.init(16);
  i4t2.init(16);
  i4t4.init(16);
  pt.init(16);
  const double e53 = 0x1p-53;
  struct row {
    const char* what;
    int32_t slot;
    int32_t expected;
  };
  const row rows[] = {
      {"i4 0", i4.hash(0, 0), 1},
      {"i4 1", i4.hash(1, 0), 0},
      {"i4 2", i4.hash(2, 0), 5},
      {"i4 7", i4.hash(7, 0), 0},
      {"i8 1", i8.hash(1, 0), 1},
      {"i8 -1 (floored modulus)", i8.hash(-1, 0), 15},
      {"i8 -1, offset 1", i8.hash(-1, 1), 0},
      {"r8 1.0", r8.hash(1.0, 0), 0},
      {"r8 0.75", r8.hash(0.75, 0), 0},
      {"r8 3.0", r8.hash(3.0, 0), 0},
      {"r8 0.0 (H = -65536)", r8.hash(0.0, 0), 0},
      {"pair (1, 2)", i4t2.hash(tuple_i4_t(1, 2), 0), 14},
      {"quadruple (1, 2, 3, 4)", i4t4.hash(tuple4_i4_t(1, 2, 3, 4), 0), 13},
      {"point (1, 2, 3)", pt.hash(point_t(1.0, 2.0, 3.0), 0), 8},
      {"point (-1, 2, 3)", pt.hash(point_t(-1.0, 2.0, 3.0), 0), 8},
      {"point (0.5, 0, 0)", pt.hash(point_t(0.5, 0.0, 0.0), 0), 8},
      {"point (0.5 + 2^-53, 0, 0)", pt.hash(point_t(0.5 + e53, 0.0, 0.0), 0), 9},
  };
  for (const auto& r : rows) EXPECT_EQ(r.slot, r.expected) << r.what;

  htable_i4_t<> big_i4;
  big_i4.init(1024);
  htable_i4t2_t<> big_pair;
  big_pair.init(1024);
  EXPECT_EQ(big_i4.hash(1000000, 9), 537);
  EXPECT_EQ(big_pair.hash(tuple_i4_t(-2147483648, 2147483647), 9), 947);
  // 524288 * 4096 overflows 4 bytes: the shift of the first mixing step wraps there.
  htable_i4_t<> small;
  small.init(8);
  EXPECT_EQ(small.hash(524288, 1), 0);
  for (int32_t k : {-1, -7, -524289, -2147483647 - 1}) {
    const int32_t s = i4.hash(k, 0);
    EXPECT_GE(s, 0) << k;
    EXPECT_LT(s, 16) << k;
  }
}

TEST(HtableHash, ToleranceKeysInOneTable) {
  const double e53 = 0x1p-53;
  // Equal within 2^-52 but hashed from their bits: two entries.
  htable_pt_t<> pt;
  pt.init(16);
  pt.set(point_t(0.5, 0.0, 0.0), point_t(0.5, 0.0, 0.0, 1));
  pt.set(point_t(0.5 + e53, 0.0, 0.0), point_t(0.5 + e53, 0.0, 0.0, 2));
  EXPECT_EQ(pt.num_entries(), 2);
  // Same start slot, different keys: two entries; the sign of zero does not matter.
  pt.clear();
  pt.set(point_t(1.0, 2.0, 3.0), point_t(1.0, 2.0, 3.0, 1));
  pt.set(point_t(-1.0, 2.0, 3.0), point_t(-1.0, 2.0, 3.0, 2));
  pt.set(point_t(0.0, 0.0, 0.0), point_t(0.0, 0.0, 0.0, 3));
  pt.set(point_t(-0.0, 0.0, 0.0, 77), point_t(-0.0, 0.0, 0.0, 4));  // ids are no part of keys
  EXPECT_EQ(pt.num_entries(), 3);
  point_t got;
  ASSERT_EQ(pt.get(point_t(-1.0, 2.0, 3.0), got), 0);
  EXPECT_EQ(got.id(), 2);
  ASSERT_EQ(pt.get(point_t(0.0, 0.0, 0.0), got), 0);
  EXPECT_EQ(got.id(), 4);  // whole point stored as value, id included

  htable_r8_t<> r8;
  r8.init(16);
  for (double k : {1.0, 2.0, 0.5}) r8.set(k, k);
  EXPECT_EQ(r8.num_entries(), 3);
  r8.set(-0.0, 1.0);
  r8.set(0.0, 2.0);
  EXPECT_EQ(r8.num_entries(), 4);
  double v = 0.0;
  ASSERT_EQ(r8.get(0.0, v), 0);
  EXPECT_EQ(v, 2.0);
}

TEST(Htable, InitSizesAndProbeBound) {
  struct row {
    int32_t n, size;
  };
  for (const row r : {row{0, 4}, row{1, 4}, row{3, 4}, row{4, 4}, row{5, 8}, row{17, 32},
                      row{1024, 1024}, row{-5, 4}}) {
    htable_i4_t<> t;
    t.init(r.n);
    EXPECT_EQ(t.size(), r.size) << r.n;
    EXPECT_EQ(t.num_entries(), 0);
  }
  const int32_t probes[] = {3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 21, 22};
  int32_t size = 4;
  for (int32_t p : probes) {
    EXPECT_EQ(htable_probe_bound(size) + 1, p) << size;
    size *= 2;
  }
  EXPECT_EQ(htable_probe_bound(0), -1);

  // 16 slots probe home + 0, 1, 4, 9, 16, 25, i.e. four distinct slots: four keys of one
  // home slot fit, a fifth grows the table.
  htable_i8_t<> t;
  t.init(16);
  const auto keys = keys_with_home(16, 10, 5);
  for (int i = 0; i < 4; ++i) t.set(keys[i], i);
  EXPECT_EQ(t.size(), 16);
  t.set(keys[4], 4);
  EXPECT_EQ(t.size(), 32);
  EXPECT_EQ(t.num_entries(), 5);
}

TEST(Htable, OverwriteKeepsCountAndPlace) {
  htable_i4_t<> t;
  t.init(16);
  for (int32_t k : {5, 3, 9}) t.set(k, 10 * k);
  t.set(3, -1);
  EXPECT_EQ(t.num_entries(), 3);
  EXPECT_EQ(keys_in_order(t), (std::vector<int32_t>{5, 3, 9}));
  int32_t v = 0;
  ASSERT_EQ(t.get(3, v), 0);
  EXPECT_EQ(v, -1);
  // Removing a key and setting it again moves it to the end.
  t.remove(5);
  t.set(5, 50);
  EXPECT_EQ(keys_in_order(t), (std::vector<int32_t>{3, 9, 5}));
  v = 123;
  EXPECT_EQ(t.get(42, v), 1);
  EXPECT_EQ(v, 123);  // a miss leaves the caller's variable alone
}

TEST(Htable, VacatedSlotsDoNotEndASearch) {
  htable_i8_t<> t;
  t.init(16);
  const auto k = keys_with_home(16, 3, 3);  // probe slots 3, 4, 7 in insertion order
  t.set(k[0], 0);
  t.set(k[1], 1);
  t.remove(k[0]);  // slot 3 vacated
  int64_t v = -1;
  ASSERT_EQ(t.get(k[1], v), 0);
  EXPECT_EQ(v, 1);
  // Setting k[1] again meets the vacated slot first, but overwrites its own entry.
  t.set(k[1], 11);
  EXPECT_EQ(t.num_entries(), 1);
  EXPECT_EQ(keys_in_order(t), std::vector<int64_t>{k[1]});
  ASSERT_EQ(t.get(k[1], v), 0);
  EXPECT_EQ(v, 11);
  t.remove(k[1]);
  ASSERT_EQ(t.get(k[1], v), 1);
  // A new key of the same home takes the first vacated slot; the other stays findable.
  t.set(k[2], 2);
  t.set(k[0], 0);
  EXPECT_EQ(t.num_entries(), 2);
  EXPECT_EQ(t.get(k[2], v), 0);
  EXPECT_EQ(t.get(k[0], v), 0);
  EXPECT_EQ(keys_in_order(t), (std::vector<int64_t>{k[2], k[0]}));

  // Churn: set, remove, set, remove mixed with other keys leaves a list of exactly the
  // live entries.
  htable_i4_t<> c;
  c.init(8);
  c.set(1, 1);
  c.set(2, 2);
  c.remove(1);
  c.set(3, 3);
  c.set(1, 1);
  c.remove(2);
  c.remove(1);
  c.set(4, 4);
  c.remove(7);  // absent: nothing happens
  EXPECT_EQ(keys_in_order(c), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(c.num_entries(), 2);
}

TEST(Htable, GrowthOrdersByOldSlotThenTheNewKey) {
  htable_i8_t<> t;
  t.init(16);
  const auto k = keys_with_home(16, 10, 5);  // slots 10, 11, 14, 3 (10 + 9 wraps)
  for (int i = 0; i < 4; ++i) t.set(k[i], 100 + i);
  EXPECT_EQ(keys_in_order(t), (std::vector<int64_t>{k[0], k[1], k[2], k[3]}));
  t.set(k[4], 104);
  ASSERT_EQ(t.size(), 32);
  EXPECT_EQ(keys_in_order(t), (std::vector<int64_t>{k[3], k[0], k[1], k[2], k[4]}));
  for (int i = 0; i < 5; ++i) {
    int64_t v = 0;
    ASSERT_EQ(t.get(k[i], v), 0);
    EXPECT_EQ(v, 100 + i);
  }
  // A table without slots grows to 4 slots on its first set.
  htable_i4t2_t<int32_t> fresh;
  fresh.set(tuple_i4_t(1, 2), 7);
  EXPECT_EQ(fresh.size(), 4);
  EXPECT_EQ(fresh.num_entries(), 1);
  // Many keys: everything still found, list complete.
  htable_i4_t<> many;
  many.init(4);
  for (int32_t i = 0; i < 5000; ++i) many.set(i * 7 - 2000, i);
  EXPECT_EQ(many.num_entries(), 5000);
  EXPECT_EQ(keys_in_order(many).size(), 5000u);
  for (int32_t i = 0; i < 5000; ++i) {
    int32_t v = -1;
    ASSERT_EQ(many.get(i * 7 - 2000, v), 0);
    ASSERT_EQ(v, i);
  }
}

TEST(Htable, ClearFreeAndIteration) {
  htable_i4_t<> t;
  t.init(8);
  htable_iter_i4_t<> it;
  it.init(t);
  EXPECT_FALSE(it.next());  // empty table
  for (int32_t k : {4, 8, 15}) t.set(k, k);
  t.clear();
  EXPECT_EQ(t.num_entries(), 0);
  EXPECT_EQ(t.size(), 8);
  EXPECT_TRUE(keys_in_order(t).empty());
  t.set(16, 16);
  t.set(23, 23);
  EXPECT_EQ(keys_in_order(t), (std::vector<int32_t>{16, 23}));

  // After the last entry next() stays false until reset.
  it.init(t);
  it.reset();
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.key(), 16);
  it.value() = 160;  // the value reference writes through
  ASSERT_TRUE(it.next());
  EXPECT_FALSE(it.next());
  EXPECT_FALSE(it.next());
  it.reset();
  ASSERT_TRUE(it.next());
  int32_t d = 0;
  it.data(d);
  EXPECT_EQ(d, 160);

  t.free();
  int32_t v = 0;
  EXPECT_EQ(t.get(16, v), 1);
  t.remove(16);
  EXPECT_EQ(t.num_entries(), 0);
  EXPECT_EQ(t.size(), 0);
  EXPECT_FATAL(t.clear(), "Hash table not allocated");
  t.free();
  htable_cptr_t<> never;
  EXPECT_FATAL(never.clear(), "Hash table not allocated");
}

TEST(Htable, NullAddressIsNeverFound) {
  htable_cptr_t<> t;
  t.init(8);
  t.set(h_cptr_t{nullptr}, h_cptr_t{nullptr});
  t.set(h_cptr_t{nullptr}, h_cptr_t{nullptr});
  EXPECT_EQ(t.num_entries(), 2);
  h_cptr_t out;
  EXPECT_EQ(t.get(h_cptr_t{nullptr}, out), 1);
  int a = 0, b = 0;
  t.set(h_cptr_t{&a}, h_cptr_t{&b});
  t.set(h_cptr_t{&a}, h_cptr_t{&a});
  EXPECT_EQ(t.num_entries(), 3);
  ASSERT_EQ(t.get(h_cptr_t{&a}, out), 0);
  EXPECT_EQ(out.ptr, &a);
}

template <class It>
concept has_value = requires(It it) { it.value(); };

TEST(Htable, DataKindIsPartOfTheType) {
  // The value reference exists only where data and key have one kind; other tables hand
  // their values out by copy.
  static_assert(has_value<htable_iter_i4_t<>>);
  static_assert(!has_value<htable_iter_i4_t<double>>);
  static_assert(!has_value<htable_iter_i4t4_t<int32_t>>);
  htable_i4_t<double> t;
  t.init(4);
  t.set(1, 0.25);
  htable_iter_i4_t<double> it;
  it.init(t);
  ASSERT_TRUE(it.next());
  double d = 0.0;
  it.data(d);
  EXPECT_EQ(d, 0.25);
}

TEST(Htable, OperationsOutsideGrowthDoNotAllocate) {
  htable_i8_t<> t;
  t.init(4096);
  htable_i4t4_t<int32_t> f;
  f.init(4096);
  const int64_t before = g_allocations;
  for (int64_t k = 0; k < 500; ++k) t.set(k * 977, k);
  for (int32_t k = 0; k < 500; ++k) f.set(tuple4_i4_t(k, k + 1, k + 2, k + 3), k);
  int64_t v = 0;
  int64_t found = 0;
  for (int64_t k = 0; k < 1000; ++k) found += t.get(k * 977, v) == 0;
  for (int64_t k = 0; k < 500; k += 2) t.remove(k * 977);
  t.set(3, 3);
  t.clear();
  f.clear();
  const int64_t after = g_allocations;
  EXPECT_EQ(after - before, 0);
  EXPECT_EQ(found, 500);
  EXPECT_EQ(t.size(), 4096);  // no growth happened in the measured part
  EXPECT_EQ(f.size(), 4096);
}

}  // namespace
}  // namespace vork
