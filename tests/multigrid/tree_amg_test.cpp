// The tree AMG aggregation on hand-made neighbour tables and small boxes of one rank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format.hpp"
#include "multigrid/phmg.hpp"
#include "multigrid/tamg_solver.hpp"
#include "support/poisson_fixture.hpp"
#include "multigrid/tree_amg.hpp"
#include "multigrid/tree_amg_aggregate.hpp"
#include "support/alloc_counter.hpp"
#include "support/amg_box.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

namespace vork {
namespace {

using test::amg_box;

tamg_nhbr_t table(int32_t rows, std::vector<int32_t> entries) {
  tamg_nhbr_t t;
  t.rows = rows;
  t.cols = static_cast<int32_t>(entries.size()) / rows;
  t.entries = std::move(entries);
  return t;
}

TEST(TamgLevel1, ElementsBecomeNodesOfTheirPoints) {
  amg_box b(2, 1, 1, 2);
  tamg_hierarchy_t amg;
  amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 2, b.bcs);
  aggregate_finest_level(amg, 2, 2, 2, 2);
  const tamg_lvl_t& l = amg.lvl(1);
  ASSERT_EQ(l.nnodes, 2);
  EXPECT_EQ(l.fine_lvl_dofs, 16);
  EXPECT_EQ(l.lvl, 1);
  for (int32_t e = 0; e < 2; ++e) {
    EXPECT_EQ(l.nodes[e].gid, e);
    for (int32_t p = 0; p < 8; ++p) EXPECT_EQ(l.nodes[e].dofs[p], 8 * e + p);
    EXPECT_EQ(l.nodes[e].interp_r, std::vector<double>(8, 1.0));
    EXPECT_EQ(l.nodes[e].interp_p, std::vector<double>(8, 1.0));
  }
  for (int32_t p = 0; p < 16; ++p) EXPECT_EQ(l.map_f2c[p], p / 8);
}

// Greedy passes on a table with offset 100: 101 names node 0; 0, 100 and -7 name nothing.
TEST(TamgGreedyTable, OffsetEntriesNameLocalNodesOnly) {
  struct row {
    std::vector<int32_t> entries;  // 3 rows, 2 columns
    int32_t aggregates;
  } rows[] = {
      {{0, 100, -7, 101, 0, -7}, 1},    // node 1 names node 0: one aggregate
      {{0, 100, -7, 0, 100, -7}, 2},    // no local neighbours: two single-member aggregates
      {{102, 102, 0, 101, 101, -7}, 1}, // named twice: joins and counts once
  };
  for (const row& r : rows) {
    const tamg_nhbr_t t = table(3, r.entries);
    std::vector<int32_t> is_agg(2, -1), size(1, 2147483647);
    int32_t n_aggs = 0;
    agg_greedy_first_pass(n_aggs, 2, t, 100, is_agg, size);
    agg_greedy_second_pass(n_aggs, 2, t, 100, is_agg, size);
    EXPECT_EQ(n_aggs, r.aggregates);
    int32_t total = 0;
    for (int32_t a = 0; a < n_aggs; ++a) total += size[a];
    EXPECT_EQ(total, 2);
    EXPECT_GE(is_agg[0], 0);
    EXPECT_GE(is_agg[1], 0);
    tamg_nhbr_t agg;
    int32_t n_agg_nhbr = -1;
    agg_fill_nhbr_info(agg, n_agg_nhbr, 2, t, 100, is_agg);
    EXPECT_EQ(agg.cols, n_aggs);
    // One aggregate holding both nodes has no neighbour; the count of entries into other
    // aggregates still sizes the table.
    for (int32_t v : agg.entries) EXPECT_EQ(v, -1);
  }
}

TEST(TamgGreedyTable, FirstPassGrowsTheTableAndSecondPassStopsBeyondIt) {
  // Four nodes without neighbours: the first pass makes four aggregates from room for one.
  const tamg_nhbr_t none = table(1, {0, 0, 0, 0});
  std::vector<int32_t> is_agg(4, -1), size(1, 2147483647);
  int32_t n_aggs = 0;
  agg_greedy_first_pass(n_aggs, 4, none, 0, is_agg, size);
  EXPECT_EQ(n_aggs, 4);
  EXPECT_EQ(size.size(), 22u);  // the count then (2) + 20
  // The second pass never grows: one node left over beyond the room stops.
  std::vector<int32_t> is_agg2 = {0, -1}, size2 = {1};
  int32_t n2 = 1;
  EXPECT_FATAL(agg_greedy_second_pass(n2, 2, table(1, {0, 0}), 0, is_agg2, size2),
               "Creating too many aggregates... something might be wrong... try increasing max_aggs");
  // A neighbour in no aggregate when the table is built.
  tamg_nhbr_t out;
  int32_t n_nh = 0;
  EXPECT_FATAL(agg_fill_nhbr_info(out, n_nh, 2, table(1, {2, 1}), 0, {0, -1}),
               "Unaggregated element detected. We do not want to handle that here...");
}

TEST(TamgGreedyTable, NeighbourTableOfAggregatesIsDistinctAndSized) {
  // A chain 0-1-2-3 with node 1 naming node 2 twice.
  const tamg_nhbr_t chain = table(3, {2, 0, 0, 1, 3, 3, 2, 4, 0, 3, 0, 0});
  const std::vector<int32_t> is_agg = {0, 0, 1, 1};
  tamg_nhbr_t out;
  int32_t n_nh = 0;
  agg_fill_nhbr_info(out, n_nh, 4, chain, 0, is_agg);
  EXPECT_EQ(n_nh, 2);  // node 1's two entries into aggregate 1
  EXPECT_EQ(out.rows, 2);
  EXPECT_EQ(out.entries, (std::vector<int32_t>{2, -1, 1, -1}));
}

TEST(TamgPairs, PairsNeighboursOrLeavesSingles) {
  amg_box b(4, 3, 1, 2);
  tamg_hierarchy_t amg;
  amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 3, b.bcs);
  aggregate_finest_level(amg, 2, 2, 2, b.ch.msh.nelv);
  tamg_nhbr_t nh;
  nh.rows = 6;
  nh.cols = b.ch.msh.nelv;
  nh.entries = b.ch.msh.facet_neigh;
  tamg_nhbr_t out;
  aggregate_pairs(amg, 2, 0, nh, out);
  const tamg_lvl_t& l = amg.lvl(2);
  int32_t total = 0;
  for (const tamg_node_t& node : l.nodes) {
    ASSERT_GE(node.ndofs, 1);
    ASSERT_LE(node.ndofs, 2);
    total += node.ndofs;
    if (node.ndofs == 2) {
      bool adjacent = false;
      for (int32_t f = 0; f < 6; ++f) adjacent = adjacent || nh.at(f, node.dofs[0]) == node.dofs[1] + 1;
      EXPECT_TRUE(adjacent);
    }
  }
  EXPECT_EQ(total, 12);
  EXPECT_LT(l.nnodes, 12);
}

TEST(TamgLog, StatisticsTooWideForTheirFieldPrintAsterisks) {
  EXPECT_EQ(fmt_int(1000000, 6), "******");
  test::log_capture cap;
  aggregation_monitor_finest(3, 1000000);
  aggregation_monitor_final(7);
  const std::string log = cap.finish();
  EXPECT_NE(log.find("-- level 3 -- Aggregation: Element-as-Aggregate\n" + std::string(12, ' ') +
                     "Number of Aggregates: (******,******,******)\n" + std::string(8, ' ') +
                     "Aggregation: Done.     7\n"),
            std::string::npos)
      << log;
}

TEST(TamgOpsAlloc, ProductsAllocateNothing) {
  amg_box b(3, 3, 2, 3);
  tamg_hierarchy_t amg;
  amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 3, b.bcs);
  aggregate_finest_level(amg, 3, 3, 3, b.ch.msh.nelv);
  tamg_nhbr_t nh, out;
  nh.rows = 6;
  nh.cols = b.ch.msh.nelv;
  nh.entries = b.ch.msh.facet_neigh;
  aggregate_greedy(amg, 2, 4, nh, out);
  aggregate_end(amg, 3);
  fill_lvl_map(amg);
  std::vector<double> u(b.n, 1.0), w(b.n), c1(amg.lvl(1).nnodes, 1.0), o1(c1.size()),
      c2(amg.lvl(2).nnodes, 1.0), o2(c2.size());
  amg.matvec(w.data(), u.data(), 0);  // first use outside the count
  EXPECT_EQ(test::allocations_in([&] {
              amg.matvec(w.data(), u.data(), 0);
              amg.matvec(o1.data(), c1.data(), 1);
              amg.matvec(o2.data(), c2.data(), 2);
              amg.matvec_impl(o2.data(), c2.data(), 2, 2);
              amg.restriction_operator(o1.data(), u.data(), 1);
              amg.prolongation_operator(u.data(), c1.data(), 1);
            }),
            0);
}

TEST(TamgSolverCost, LaterSolvesRunNoEstimateAndAllocateNothing) {
  amg_box b(8, 4, 4, 2);
  test::counting_ax cax;
  cax.inner = b.ax.get();
  tamg_solver_t s;
  s.init(cax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 3, b.bcs, 1, 2);
  ASSERT_EQ(s.nlvls, 3);
  std::vector<double> r(b.n, 1.0), z(b.n);
  s.solve(z.data(), r.data(), b.n);  // the first solve estimates every level's interval
  cax.calls = 0;
  EXPECT_EQ(test::allocations_in([&] { s.solve(z.data(), r.data(), b.n); }), 0);
  // Degree 2: per level above the coarsest a pre-smoothing from zero (1), a residual (1) and
  // a post-smoothing (2); the coarsest one smoothing from zero (1).
  EXPECT_EQ(cax.calls, 2 * 4 + 1);
}

TEST(PhmgCost, ACycleAllocatesNothing) {
  test::poisson_fixture p;
  p.build({.nx = 2, .ny = 2, .nz = 2, .lx = 6});
  phmg_t pc;
  json_file j = json_file::object();
  test::stdio_capture quiet;
  pc.init(p.coef, p.blst, j);
  std::vector<double> z(p.n);
  pc.solve(z.data(), p.f.data(), p.n);  // the first solve estimates the smoothers' intervals
  quiet.finish();
  EXPECT_EQ(test::allocations_in([&] { pc.solve(z.data(), p.f.data(), p.n); }), 0);
}

TEST(TamgDevice, LevelZeroRunsOnTheHostAndCoarseLevelsStop) {
  amg_box b(2, 1, 1, 2);
  tamg_hierarchy_t amg;
  amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 2, b.bcs);
  aggregate_finest_level(amg, 2, 2, 2, b.ch.msh.nelv);
  aggregate_end(amg, 2);
  fill_lvl_map(amg);
  std::vector<double> u(b.n, 1.0), w(b.n), ref(b.n);
  amg.matvec(ref.data(), u.data(), 0);
  amg.device_matvec_flat_impl(w.data(), u.data(), nullptr, nullptr, 0);
  EXPECT_EQ(w, ref);
  double c = 1.0, o = 0.0;
  // The masked copy through the level map is the first device kernel reached.
  EXPECT_FATAL(amg.device_matvec_flat_impl(&o, &c, nullptr, nullptr, 1),
               "no device backend configured");
}

}  // namespace
}  // namespace vork
