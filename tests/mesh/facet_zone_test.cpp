/*
 * Tests plain and periodic facet zones, which collect facets on scratch stacks and turn them into
 * arrays at finalize. A plain zone has one stack; a periodic zone has four, which must hold
 * equally many entries when finalize runs. After finalize, adding is fatal until free or init
 * starts a new collection. Several checks go through the base type, where finalize and free must
 * still reach the periodic arrays.
 */
#include "mesh/facet_zone.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/fatal.hpp"

using namespace vork;

namespace {
using pair = std::array<int32_t, 2>;
using quad4 = std::array<int32_t, 4>;
// Turns the tuples into std::array values so that whole lists, order and repeats included, compare
// in one expectation.
std::vector<pair> pairs(const std::vector<tuple_i4_t>& v) {
  std::vector<pair> r;
  for (const auto& t : v) r.push_back({t.x[0], t.x[1]});
  return r;
}
std::vector<quad4> quads(const std::vector<tuple4_i4_t>& v) {
  std::vector<quad4> r;
  for (const auto& t : v) r.push_back({t.x[0], t.x[1], t.x[2], t.x[3]});
  return r;
}
}  // namespace

TEST(FacetZone, CollectThenFinalize) {
  facet_zone_t z;
  z.init(4);
  z.finalize();
  EXPECT_TRUE(z.finalized);
  EXPECT_EQ(z.size, 0);
  EXPECT_TRUE(z.facet_el.empty());

  z.init(2);  // init frees first: collecting again
  EXPECT_FALSE(z.finalized);
  // Order and repeats are kept; more facets than the capacity grow the stack.
  const std::vector<pair> added = {{3, 0}, {0, 7}, {3, 0}, {5, 2}, {1, 1}};
  for (const auto& p : added) z.add_facet(p[0], p[1]);
  EXPECT_EQ(z.size, 0);  // size counts only after finalize
  z.finalize();
  EXPECT_EQ(z.size, 5);
  EXPECT_EQ(pairs(z.facet_el), added);
  EXPECT_EQ(z.scratch.size(), 0);  // cleared, storage kept
  // Contrast with free, after which the periodic test expects a scratch capacity of 0.
  EXPECT_GT(z.scratch.capacity(), 0);

  z.finalize();  // a second finalize changes nothing
  EXPECT_EQ(z.size, 5);
  EXPECT_EQ(pairs(z.facet_el), added);
  EXPECT_FATAL(z.add_facet(0, 0), "Facet zone already finalized");
  EXPECT_EQ(z.size, 5);

  z.free();
  EXPECT_EQ(z.size, 0);
  EXPECT_FALSE(z.finalized);
  EXPECT_TRUE(z.facet_el.empty());
  z.free();  // safe twice
  z.init();
  z.add_facet(2, 9);
  z.finalize();
  EXPECT_EQ(pairs(z.facet_el), (std::vector<pair>{{2, 9}}));
}

TEST(FacetZone, CapacityZeroTakesTheStackDefault) {
  facet_zone_t z;
  testing::internal::CaptureStdout();
  z.init(0);
  // Reading the capture also ends it, so the text must match exactly and later output is printed
  // normally.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " *** WARNING: Invalid stack size, using default ***\n");
  EXPECT_EQ(z.scratch.capacity(), 32);
  z.init();
  EXPECT_EQ(z.scratch.capacity(), 32);
  z.init(100);
  // A request of 100 comes out as 128, the next power of two.
  EXPECT_EQ(z.scratch.capacity(), 128);

  facet_zone_periodic_t p;
  testing::internal::CaptureStdout();
  p.init(0);
  // Ends the capture and drops the text; here the capacities alone matter.
  testing::internal::GetCapturedStdout();
  for (int32_t c : {p.scratch.capacity(), p.p_scratch.capacity(), p.xt_scratch.capacity(),
                    p.org_scratch.capacity()}) {
    EXPECT_EQ(c, 32);
  }
}

// The third facet repeats the first, so all four arrays must keep duplicates at the same index:
// entry i of each describes the same facet.
TEST(FacetZone, PeriodicKeepsFourArraysInStep) {
  facet_zone_periodic_t z;
  z.init(1);
  z.add_facet(0, 1, 1, 4, tuple4_i4_t(1, 2, 3, 4), tuple4_i4_t(11, 12, 13, 14));
  z.add_facet(5, 2, 4, 3, tuple4_i4_t(5, 6, 7, 8), tuple4_i4_t(15, 16, 17, 18));
  z.add_facet(0, 1, 1, 4, tuple4_i4_t(1, 2, 3, 4), tuple4_i4_t(11, 12, 13, 14));
  z.finalize();
  EXPECT_EQ(z.size, 3);
  EXPECT_EQ(pairs(z.facet_el), (std::vector<pair>{{0, 1}, {5, 2}, {0, 1}}));
  EXPECT_EQ(pairs(z.p_facet_el), (std::vector<pair>{{1, 4}, {4, 3}, {1, 4}}));
  EXPECT_EQ(quads(z.p_ids), (std::vector<quad4>{{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}}));
  EXPECT_EQ(quads(z.org_ids),
            (std::vector<quad4>{{11, 12, 13, 14}, {15, 16, 17, 18}, {11, 12, 13, 14}}));
  for (int32_t n : {z.scratch.size(), z.p_scratch.size(), z.xt_scratch.size(),
                    z.org_scratch.size()}) {
    EXPECT_EQ(n, 0);
  }

  z.finalize();  // nothing changes
  EXPECT_EQ(z.size, 3);
  EXPECT_EQ(z.p_ids.size(), 3u);
  EXPECT_FATAL(z.add_facet(1, 1, 1, 1, tuple4_i4_t(), tuple4_i4_t()),
               "Facet zone already finalized");
  // The two-argument add inherited from the plain zone must be refused too, as it would otherwise
  // push a facet without its partner data.
  EXPECT_FATAL(z.add_facet(1, 1), "Facet zone already finalized");

  // Through the base, as the mesh finalizes its zones.
  z.init();
  // Calls through this reference work on the periodic part only if finalize and free are virtual;
  // otherwise p_facet_el would stay empty below.
  facet_zone_t& base = z;
  z.add_facet(2, 3, 4, 5, tuple4_i4_t(1, 1, 1, 1), tuple4_i4_t(2, 2, 2, 2));
  base.finalize();
  EXPECT_EQ(pairs(z.p_facet_el), (std::vector<pair>{{4, 5}}));

  base.free();
  EXPECT_EQ(z.size, 0);
  EXPECT_FALSE(z.finalized);
  EXPECT_TRUE(z.p_facet_el.empty() && z.p_ids.empty() && z.org_ids.empty());
  // One of the periodic zone's own stacks is checked, which a free limited to the base part would
  // leave allocated.
  EXPECT_EQ(z.p_scratch.capacity(), 0);
}

TEST(FacetZone, PeriodicFacetWithoutPartnerIsAMismatch) {
  facet_zone_periodic_t z;
  z.init(4);
  z.add_facet(0, 0);  // the plain add: no partner data
  z.add_facet(1, 0, 0, 1, tuple4_i4_t(1, 2, 3, 4), tuple4_i4_t(1, 2, 3, 4));
  // Two facets were added but just one partner, so the stacks hold 2 and 1 entries, and finalize
  // must stop rather than pair facet 0 with the partner of facet 1.
  EXPECT_FATAL(z.finalize(), "Zone size mismatch");
  // Empty periodic zones finalize fine.
  facet_zone_periodic_t e;
  // Zero entries on every stack still agree, so an empty zone passes the same size check.
  e.init(4);
  e.finalize();
  EXPECT_EQ(e.size, 0);
  EXPECT_TRUE(e.p_ids.empty());
}
