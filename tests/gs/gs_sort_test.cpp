// The sort of point lists and the search for runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "adt/htable.hpp"
#include "gs/gs_maps.hpp"

namespace vork {
namespace {

TEST(GsSort, HoareOrderOfEqualKeys) {
  std::vector<int32_t> keys = {3, 1, 3, 2, 3};
  std::vector<int32_t> comp = {0, 1, 2, 3, 4};
  gs_sort_entries(keys.data(), comp.data(), 0, 4);
  EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 3, 3, 3}));
  EXPECT_EQ(comp, (std::vector<int32_t>{1, 3, 4, 0, 2}));  // a stable sort: 1, 3, 0, 2, 4
}

TEST(GsSort, SortsSubrangesAndLongLists) {
  // Only lo..hi moves.
  std::vector<int32_t> keys = {9, 5, 4, 3, 0};
  std::vector<int32_t> comp = {0, 1, 2, 3, 4};
  gs_sort_entries(keys.data(), comp.data(), 1, 3);
  EXPECT_EQ(keys, (std::vector<int32_t>{9, 3, 4, 5, 0}));
  EXPECT_EQ(comp, (std::vector<int32_t>{0, 3, 2, 1, 4}));
  gs_sort_entries(keys.data(), comp.data(), 2, 2);  // a single entry stays
  EXPECT_EQ(keys[2], 4);

  // Random keys with many repeats, and already sorted and reversed input: ascending keys,
  // each companion still beside the key it started with.
  std::mt19937 gen(7);
  for (const std::string kind : {"random", "sorted", "reversed"}) {
    const int32_t n = 20000;
    std::vector<int32_t> k(n), c(n);
    for (int32_t i = 0; i < n; ++i) {
      k[i] = kind == "random" ? static_cast<int32_t>(gen() % 500) : kind == "sorted" ? i : n - i;
      c[i] = i;
    }
    const std::vector<int32_t> orig = k;
    gs_sort_entries(k.data(), c.data(), 0, n - 1);
    EXPECT_TRUE(std::is_sorted(k.begin(), k.end())) << kind;
    std::vector<int32_t> seen(n, 0);
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(orig[c[i]], k[i]);
      ++seen[c[i]];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n) << kind;
  }
}

TEST(GsSort, FindRuns) {
  struct row {
    std::vector<int32_t> keys;
    int32_t m;
    std::vector<int32_t> len, off;
  };
  const row rows[] = {
      {{}, 0, {}, {}},
      {{0, 0, 1, 2, 2, 2, 7, 7}, 6, {2, 1, 3}, {0, 2, 3}},
      {{0, 1, 2}, 3, {1, 1, 1}, {0, 1, 2}},
      {{5, 5}, 0, {}, {}},                     // all tail
      {{4, 4, 4, 4, 4, 4, 4, 4}, 8, {8}, {0}},  // one run of eight
  };
  for (const row& r : rows) {
    std::vector<int32_t> len = {99}, off = {99};
    int32_t count = -1;
    gs_find_runs(r.keys.data(), len, off, count, static_cast<int32_t>(r.keys.size()), r.m);
    EXPECT_EQ(count, static_cast<int32_t>(r.len.size()));
    EXPECT_EQ(len, r.len);
    EXPECT_EQ(off, r.off);
  }
}

TEST(GsSort, PointNumberCountsFromZeroInFirstOccurrenceOrder) {
  htable_i8_t<int32_t> table;
  table.init(4);
  int32_t counter = 0;
  const int64_t ids[] = {40, 10, 40, 30, 10, 50};
  const int32_t expected[] = {0, 1, 0, 2, 1, 3};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(gs_point_number(table, ids[i], counter), expected[i]);
  EXPECT_EQ(counter, 4);
  table.clear();  // a cleared table numbers on from the counter
  EXPECT_EQ(gs_point_number(table, 40, counter), 4);
}

}  // namespace
}  // namespace vork
