// The local and shared point maps on synthetic boxes of elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gs/gather_scatter.hpp"
#include "gs/gs_cpu.hpp"
#include "gs/gs_maps.hpp"
#include "support/gs_maps_fixture.hpp"

namespace vork {
namespace {

using test::gs_box_fixture;
using test::gs_maps_fixture_t;

// Field index -> point number of every entry of a list.
std::map<int32_t, int32_t> point_of(const std::vector<int32_t>& points,
                                    const std::vector<int32_t>& indices, int32_t count) {
  std::map<int32_t, int32_t> m;
  for (int32_t i = 0; i < count; ++i) m[indices[i]] = points[i];
  return m;
}

int32_t runs_of_length(const std::vector<int32_t>& run_len, int32_t len) {
  return static_cast<int32_t>(std::count(run_len.begin(), run_len.end(), len));
}

void expect_well_formed(const gs_t& gs) {
  EXPECT_TRUE(gs_list_well_formed(gs.local_points.data(), gs.local_count, gs.local_tail_start,
                                  true, gs.local_run_len.data(), gs.local_run_off.data(),
                                  gs.local_run_count));
  EXPECT_TRUE(gs_list_well_formed(gs.shared_points.data(), gs.shared_count,
                                  gs.shared_tail_start, false, gs.shared_run_len.data(),
                                  gs.shared_run_off.data(), gs.shared_run_count));
}

TEST(GsMaps, TwoHexahedraSharingOneFacet) {
  const gs_maps_fixture_t f = gs_box_fixture(2, 1, 1, 3);
  gs_t gs;
  gs_build_point_maps(gs, f.view());
  expect_well_formed(gs);

  EXPECT_EQ(gs.local_count, 42);  // 16 corner, 24 edge, 2 facet entries
  EXPECT_EQ(gs.local_tail_start, 40);
  EXPECT_EQ(gs.local_run_count, 32);
  EXPECT_EQ(runs_of_length(gs.local_run_len, 2), 8);
  EXPECT_EQ(runs_of_length(gs.local_run_len, 1), 24);
  EXPECT_EQ(gs.local_points[40], gs.local_points[41]);
  EXPECT_EQ(std::set<int32_t>({gs.local_indices[40], gs.local_indices[41]}),
            std::set<int32_t>({f.index(2, 1, 1, 0), f.index(0, 1, 1, 1)}));
  EXPECT_EQ(std::set<int32_t>(gs.local_points.begin(), gs.local_points.end()).size(), 33u);
  EXPECT_EQ(gs.local_values.size(), 42u);
  EXPECT_EQ(gs.shared_count, 0);
  EXPECT_EQ(gs.shared_tail_start, 0);
  EXPECT_EQ(gs.shared_values3.size(), 1u);
  EXPECT_EQ(gs.shared_id_table.num_entries(), 0);

  // Dense numbers in first-occurrence order: element 0's corners, element 1's new corners,
  // the edges of element 0, the new edges of element 1, then the facet point.
  struct at {
    int32_t i, j, k, e, point;
  };
  const at expected[] = {
      {0, 0, 0, 0, 0},  {2, 0, 0, 0, 1},  {0, 2, 0, 0, 2},  {2, 2, 0, 0, 3},
      {0, 0, 2, 0, 4},  {2, 0, 2, 0, 5},  {0, 2, 2, 0, 6},  {2, 2, 2, 0, 7},
      {0, 0, 0, 1, 1},  {2, 0, 0, 1, 8},  {0, 2, 0, 1, 3},  {2, 2, 0, 1, 9},
      {0, 0, 2, 1, 5},  {2, 0, 2, 1, 10}, {0, 2, 2, 1, 7},  {2, 2, 2, 1, 11},
      {1, 0, 0, 0, 12}, {1, 0, 2, 0, 13}, {1, 2, 0, 0, 14}, {1, 2, 2, 0, 15},
      {0, 1, 0, 0, 16}, {0, 1, 2, 0, 17}, {2, 1, 0, 0, 18}, {2, 1, 2, 0, 19},
      {0, 0, 1, 0, 20}, {2, 0, 1, 0, 21}, {0, 2, 1, 0, 22}, {2, 2, 1, 0, 23},
      {1, 0, 0, 1, 24}, {1, 0, 2, 1, 25}, {1, 2, 0, 1, 26}, {1, 2, 2, 1, 27},
      {0, 1, 0, 1, 18}, {0, 1, 2, 1, 19}, {2, 1, 0, 1, 28}, {2, 1, 2, 1, 29},
      {0, 0, 1, 1, 21}, {2, 0, 1, 1, 30}, {0, 2, 1, 1, 23}, {2, 2, 1, 1, 31},
      {2, 1, 1, 0, 32}, {0, 1, 1, 1, 32}};
  const auto points = point_of(gs.local_points, gs.local_indices, gs.local_count);
  EXPECT_EQ(points.size(), 42u);
  for (const at& a : expected) {
    const auto it = points.find(f.index(a.i, a.j, a.k, a.e));
    ASSERT_NE(it, points.end()) << a.i << a.j << a.k << " e" << a.e;
    EXPECT_EQ(it->second, a.point) << a.i << a.j << a.k << " e" << a.e;
  }
  // Boundary facets and element interiors are in neither list.
  EXPECT_EQ(points.count(f.index(0, 1, 1, 0)), 0u);
  EXPECT_EQ(points.count(f.index(1, 1, 1, 0)), 0u);
  EXPECT_EQ(points.count(f.index(1, 1, 0, 1)), 0u);
}

TEST(GsMaps, ListShapesOfSmallBoxes) {
  struct row {
    std::string name;
    int32_t nx, ny, nz, lx;
    std::vector<int32_t> owner;
    int32_t local_count, local_tail_start, local_run_count;
    int32_t shared_count, shared_tail_start, shared_run_count;
    int32_t longest_local_run, longest_shared_run;
  };
  const row rows[] = {
      // lx = 2: corners only, the tail is empty.
      {"corners only", 2, 1, 1, 2, {}, 16, 16, 12, 0, 0, 0, 2, 0},
      // 2-D: four corners per element and one point per inner facet, no edge pass.
      {"2-D 2x2", 2, 2, 0, 3, {}, 24, 16, 9, 0, 0, 0, 4, 0},
      // The middle corner of a 2x2x2 box: one run of eight.
      {"2x2x2 box", 2, 2, 2, 2, {}, 64, 64, 27, 0, 0, 0, 8, 0},
      // A rank without elements.
      {"no elements", 1, 1, 1, 3, {1}, 0, 0, 0, 0, 0, 0, 0, 0},
      // Three elements here, one on rank 1: six shared corners, two of them held by three
      // local elements.
      {"shared corner", 2, 2, 1, 2, {0, 0, 0, 1}, 14, 14, 10, 10, 10, 6, 2, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const gs_maps_fixture_t f = gs_box_fixture(r.nx, r.ny, r.nz, r.lx, r.owner);
    gs_t gs;
    gs_build_point_maps(gs, f.view());
    expect_well_formed(gs);
    EXPECT_EQ(gs.local_count, r.local_count);
    EXPECT_EQ(gs.local_tail_start, r.local_tail_start);
    EXPECT_EQ(gs.local_run_count, r.local_run_count);
    EXPECT_EQ(gs.local_run_len.size(), static_cast<size_t>(r.local_run_count));
    EXPECT_EQ(gs.shared_count, r.shared_count);
    EXPECT_EQ(gs.shared_tail_start, r.shared_tail_start);
    EXPECT_EQ(gs.shared_run_count, r.shared_run_count);
    EXPECT_EQ(gs.local_values.size(), static_cast<size_t>(r.local_count));
    EXPECT_EQ(gs.shared_values.size(), static_cast<size_t>(r.shared_count));
    EXPECT_EQ(gs.shared_values3.size(), static_cast<size_t>(std::max(1, 3 * r.shared_count)));
    const auto longest = [](const std::vector<int32_t>& v) {
      return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    };
    EXPECT_EQ(longest(gs.local_run_len), r.longest_local_run);
    EXPECT_EQ(longest(gs.shared_run_len), r.longest_shared_run);
    if (r.shared_count == 0) {  // the shared run arrays are never allocated
      EXPECT_EQ(gs.shared_run_len.data(), nullptr);
      EXPECT_EQ(gs.shared_run_off.data(), nullptr);
    }
  }
}

TEST(GsMaps, TwoDimensionalFacetsInTheirVisitingOrder) {
  // 2x2 quadrilaterals, lx = 3: nine corner points 0..8, then facet points. Element 0 visits
  // its facets j = ly-1 (our 3) before i = lx-1 (our 1); facets 2 and 0 lie on the boundary.
  const gs_maps_fixture_t f = gs_box_fixture(2, 2, 0, 3);
  gs_t gs;
  gs_build_point_maps(gs, f.view());
  const auto points = point_of(gs.local_points, gs.local_indices, gs.local_count);
  struct at {
    int32_t i, j, e, point;
  };
  const at expected[] = {{1, 2, 0, 9},  {2, 1, 0, 10}, {1, 2, 1, 11}, {0, 1, 1, 10},
                         {1, 0, 2, 9},  {2, 1, 2, 12}, {1, 0, 3, 11}, {0, 1, 3, 12},
                         {0, 0, 0, 0},  {2, 2, 0, 3},  {0, 0, 3, 3},  {2, 2, 3, 8}};
  for (const at& a : expected) {
    const auto it = points.find(f.index(a.i, a.j, 0, a.e));
    ASSERT_NE(it, points.end()) << a.i << a.j << " e" << a.e;
    EXPECT_EQ(it->second, a.point) << a.i << a.j << " e" << a.e;
  }
  EXPECT_EQ(points.count(f.index(1, 0, 0, 0)), 0u);  // boundary facet
}

TEST(GsMaps, SharedPointHeldByThreeLocalElements) {
  const gs_maps_fixture_t f = gs_box_fixture(2, 2, 1, 2, {0, 0, 0, 1});
  gs_t gs;
  gs_build_point_maps(gs, f.view());
  // The corner at the middle of the bottom face: box lattice point (1, 1, 0), id 5.
  const int64_t middle = 1 + 3 * 1 + 1;
  int32_t number = -1;
  ASSERT_EQ(gs.shared_id_table.get(middle, number), 0);
  EXPECT_EQ(gs.shared_id_table.num_entries(), 6);
  int32_t run = -1;
  for (int32_t r = 0; r < gs.shared_run_count; ++r) {
    if (gs.shared_points[gs.shared_run_off[r]] == number) run = r;
  }
  ASSERT_GE(run, 0);
  EXPECT_EQ(gs.shared_run_len[run], 3);
  std::set<int32_t> idx;
  for (int32_t j = 0; j < 3; ++j) idx.insert(gs.shared_indices[gs.shared_run_off[run] + j]);
  EXPECT_EQ(idx, std::set<int32_t>({f.index(1, 1, 0, 0), f.index(0, 1, 0, 1),
                                    f.index(1, 0, 0, 2)}));
}

// On a box split among three ranks, seen from each: every entry is in the list its shared
// flag says, shared numbers are dense in first-occurrence order, the id table names each
// shared point, and each run holds every local occurrence of its point.
TEST(GsMaps, SplitBoxListsAgreeWithTheNumbering) {
  const std::vector<int32_t> owner = {0, 1, 0, 2, 2, 0, 1, 1, 0, 2, 0, 1};  // 3x2x2
  for (int32_t lx : {2, 3, 4}) {
    for (int32_t rank = 0; rank < 3; ++rank) {
      SCOPED_TRACE("lx " + std::to_string(lx) + " rank " + std::to_string(rank));
      const gs_maps_fixture_t f = gs_box_fixture(3, 2, 2, lx, owner, rank);
      gs_t gs;
      gs_build_point_maps(gs, f.view());
      expect_well_formed(gs);
      std::map<int64_t, int32_t> copies;  // global id -> occurrences in the lists
      std::map<int64_t, int32_t> number_of;
      for (int32_t i = 0; i < gs.shared_count; ++i) {
        const int32_t x = gs.shared_indices[i];
        EXPECT_TRUE(f.shared[x]);
        ++copies[f.global_id[x]];
        const auto [it, fresh] = number_of.emplace(f.global_id[x], gs.shared_points[i]);
        if (!fresh) EXPECT_EQ(it->second, gs.shared_points[i]);
      }
      for (int32_t i = 0; i < gs.local_count; ++i) EXPECT_FALSE(f.shared[gs.local_indices[i]]);
      EXPECT_EQ(gs.shared_id_table.num_entries(), static_cast<int32_t>(number_of.size()));
      htable_iter_i8_t<int32_t> it;
      it.init(gs.shared_id_table);
      std::set<int32_t> numbers;
      while (it.next()) {
        int32_t value = -1;
        it.data(value);
        EXPECT_EQ(number_of.at(it.key()), value);
        numbers.insert(value);
      }
      if (!numbers.empty()) {
        EXPECT_EQ(*numbers.begin(), 0);
        EXPECT_EQ(*numbers.rbegin(), static_cast<int32_t>(numbers.size()) - 1);
      }
      for (int32_t r = 0; r < gs.shared_run_count; ++r) {
        const int64_t gid = f.global_id[gs.shared_indices[gs.shared_run_off[r]]];
        EXPECT_EQ(gs.shared_run_len[r], copies[gid]);
      }
      for (int32_t i = gs.shared_tail_start; i < gs.shared_count; ++i) {
        EXPECT_EQ(copies[f.global_id[gs.shared_indices[i]]], 1);
      }
    }
  }
}

// Gathering and scattering ones with the sum over the local list of a one-rank box gives
// every listed copy the number of elements that hold its point; other points keep their
// values.
TEST(GsMaps, LocalSumOfOnesGivesMultiplicity) {
  for (const auto& dims : {std::vector<int32_t>{3, 2, 2, 4}, {2, 3, 0, 5}, {2, 2, 2, 2}}) {
    const gs_maps_fixture_t f = gs_box_fixture(dims[0], dims[1], dims[2], dims[3]);
    gs_t gs;
    gs_build_point_maps(gs, f.view());
    std::map<int64_t, int32_t> holders;
    for (int32_t x = 0; x < f.npts; ++x) ++holders[f.global_id[x]];
    std::vector<double> u(static_cast<size_t>(f.npts), 1.0);
    gs_cpu_t cpu;
    cpu.gather(gs.local_values.data(), gs.local_count, gs.local_tail_start, gs_tail_t::pairs,
               gs.local_points.data(), u.data(), f.npts, gs.local_indices.data(),
               gs.local_run_count, gs.local_run_len.data(), gs.local_run_off.data(), GS_OP_ADD,
               false);
    cpu.scatter(gs.local_values.data(), gs.local_count, gs.local_points.data(), u.data(),
                f.npts, gs.local_indices.data(), gs.local_run_count, gs.local_run_len.data(),
                gs.local_run_off.data(), false, nullptr);
    for (int32_t x = 0; x < f.npts; ++x) {
      ASSERT_EQ(u[x], holders[f.global_id[x]]) << "index " << x;
    }
  }
}

TEST(GsMaps, WellFormedCheckRejectsBrokenLists) {
  struct row {
    std::string name;
    std::vector<int32_t> points;
    int32_t tail_start;
    bool pairs;
    std::vector<int32_t> run_len, run_off;
    bool ok;
  };
  const row rows[] = {
      {"good", {0, 0, 1, 2, 2}, 3, true, {2, 1}, {0, 2}, true},
      {"empty", {}, 0, true, {}, {}, true},
      {"run splits a point", {0, 0, 1, 2, 2}, 3, true, {1, 1, 1}, {0, 1, 2}, false},
      {"gap before the tail", {0, 0, 1, 2, 2}, 3, true, {2}, {0}, false},
      {"odd pair tail", {0, 1, 1, 2}, 1, true, {1}, {0}, false},
      {"repeated single", {0, 1, 1}, 1, false, {1}, {0}, false},
      {"not ascending", {1, 0}, 2, true, {1, 1}, {0, 1}, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(gs_list_well_formed(r.points.data(), static_cast<int32_t>(r.points.size()),
                                  r.tail_start, r.pairs, r.run_len.data(), r.run_off.data(),
                                  static_cast<int32_t>(r.run_len.size())),
              r.ok)
        << r.name;
  }
}

TEST(GsRecord, FreeReturnsTheRecordToEmpty) {
  gs_t fresh;
  fresh.free();  // never built
  EXPECT_EQ(fresh.local_count, 0);

  const gs_maps_fixture_t f = gs_box_fixture(2, 2, 1, 3, {0, 0, 1, 1});
  gs_t gs;
  gs_build_point_maps(gs, f.view());
  gs.bcknd = std::make_unique<gs_cpu_t>();
  ASSERT_GT(gs.shared_count, 0);
  gs.free();
  EXPECT_EQ(gs.local_count, 0);
  EXPECT_EQ(gs.shared_count, 0);
  EXPECT_EQ(gs.local_run_count, 0);
  EXPECT_EQ(gs.shared_run_count, 0);
  EXPECT_TRUE(gs.local_points.empty());
  EXPECT_TRUE(gs.shared_values3.empty());
  EXPECT_EQ(gs.shared_id_table.size(), 0);
  EXPECT_EQ(gs.bcknd, nullptr);
  gs.free();
  gs_build_point_maps(gs, f.view());  // built again after a free
  expect_well_formed(gs);
}

}  // namespace
}  // namespace vork
