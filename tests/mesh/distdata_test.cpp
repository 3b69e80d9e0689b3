/*
 * Exercises the record of what a mesh part shares with others. Points, edges and facets go into
 * sets that drop repeats, while element-facet pairs go onto a stack that keeps them. The
 * local-to-global arrays must be sized by the caller before their setters run, and init returns a
 * used object to empty.
 */
#include "mesh/distdata.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/fatal.hpp"

using namespace vork;

namespace {
// Copies the pairs out in push order without popping, as std::array values that compare with ==.
std::vector<std::array<int32_t, 2>> el_facets(distdata_t& d) {
  std::vector<std::array<int32_t, 2>> r;
  const tuple_i4_t* items = d.shared_el_facet.data();
  for (int32_t i = 0; i < d.shared_el_facet.size(); ++i) r.push_back({items[i].x[0], items[i].x[1]});
  return r;
}
}  // namespace

TEST(DistData, SetsHoldEachIdOnceStackKeepsEveryPush) {
  distdata_t d;
  d.init();
  d.set_shared_point(7);
  d.set_shared_point(7);
  d.set_shared_point(2);
  d.set_shared_edge(4);
  // Id 0 must count as a real member, not as an empty slot.
  d.set_shared_facet(0);
  d.set_shared_facet(0);
  EXPECT_EQ(d.shared_point.size(), 2);
  EXPECT_TRUE(d.shared_point.element(7));
  EXPECT_TRUE(d.shared_point.element(2));
  // Id 4 goes into the edge set alone, so finding it here would mean the sets are mixed up.
  EXPECT_FALSE(d.shared_point.element(4));
  EXPECT_EQ(d.shared_edge.size(), 1);
  EXPECT_TRUE(d.shared_edge.element(4));
  EXPECT_EQ(d.shared_facet.size(), 1);
  EXPECT_TRUE(d.shared_facet.element(0));

  d.set_shared_el_facet(3, 5);
  d.set_shared_el_facet(0, 1);
  d.set_shared_el_facet(3, 5);
  EXPECT_EQ(el_facets(d), (std::vector<std::array<int32_t, 2>>{{3, 5}, {0, 1}, {3, 5}}));
}

TEST(DistData, InitOnAUsedObjectEmptiesIt) {
  distdata_t d;
  d.free();  // safe before init
  d.init();
  d.set_shared_point(1);
  d.set_shared_edge(2);
  d.set_shared_facet(3);
  d.set_shared_el_facet(4, 5);
  // Sized directly, because the setters reject ids beyond the current size instead of growing the
  // array.
  d.local_to_global_facet.assign(3, 0);
  d.local_to_global_edge.assign(2, 0);
  d.init();
  EXPECT_EQ(d.shared_point.size(), 0);
  EXPECT_EQ(d.shared_edge.size(), 0);
  EXPECT_EQ(d.shared_facet.size(), 0);
  EXPECT_EQ(d.shared_el_facet.size(), 0);
  EXPECT_TRUE(d.local_to_global_facet.empty());
  EXPECT_TRUE(d.local_to_global_edge.empty());
  // Looks up an old id as well as the size, since a stale entry could survive a reset count.
  EXPECT_FALSE(d.shared_point.element(1));
  d.set_shared_point(9);
  EXPECT_EQ(d.shared_point.size(), 1);
  d.free();
  d.free();
}

// Local ids count from 0 and must lie inside the array its filler sized.
TEST(DistData, LocalToGlobalRejectsIdsOutsideTheArray) {
  distdata_t d;
  d.init();
  // Both arrays are still empty after init, so even id 0 is out of range.
  EXPECT_FATAL(d.set_local_to_global_facet(0, 1), "Invalid local facet id");
  EXPECT_FATAL(d.set_local_to_global_edge(0, 1), "Invalid local edge id");
  d.local_to_global_facet.assign(3, 0);
  d.local_to_global_edge.assign(2, 0);
  d.set_local_to_global_facet(0, 11);
  d.set_local_to_global_facet(2, 13);
  d.set_local_to_global_edge(1, 22);
  EXPECT_EQ(d.local_to_global_facet, (std::vector<int32_t>{11, 0, 13}));
  EXPECT_EQ(d.local_to_global_edge, (std::vector<int32_t>{0, 22}));
  // With three entries the valid ids are 0 to 2, so 3 is the first one past the end.
  for (int32_t bad : {-1, 3, 1000}) {
    EXPECT_FATAL(d.set_local_to_global_facet(bad, 5), "Invalid local facet id");
  }
  for (int32_t bad : {-1, 2}) {
    EXPECT_FATAL(d.set_local_to_global_edge(bad, 5), "Invalid local edge id");
  }
  // The rejected calls must not have written anything; the 0 at index 1 is the fill value from
  // assign.
  EXPECT_EQ(d.local_to_global_facet, (std::vector<int32_t>{11, 0, 13}));
  EXPECT_EQ(d.local_to_global_edge, (std::vector<int32_t>{0, 22}));
}
