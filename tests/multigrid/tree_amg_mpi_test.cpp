// The tree AMG hierarchy and its aggregation on boxes split over the ranks: the aggregates'
// invariants, the log lines, and the level products against each other and against sums
// that are known exactly.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "bc/zero_dirichlet.hpp"
#include "comm/comm.hpp"
#include "common/log.hpp"
#include "common/rng.hpp"
#include "multigrid/tree_amg.hpp"
#include "multigrid/tree_amg_aggregate.hpp"
#include "support/amg_box.hpp"
#include "support/box_mesh_split.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

namespace vork {
namespace {

using test::amg_box;

// The table has one column per local element and one row per facet, so at(r, c) is the neighbour
// of element c across facet r. Entries are a copy, so the table can be replaced level by level
// without touching the mesh.
tamg_nhbr_t facet_table(const mesh_t& msh) {
  tamg_nhbr_t t;
  t.rows = msh.nfcs();
  t.cols = msh.nelv;
  t.entries = msh.facet_neigh;
  return t;
}

// Level 1, greedy levels 2..nlvls-1 and the last level, then the level maps.
void build_tree(tamg_hierarchy_t& amg, amg_box& b, int32_t nlvls) {
  amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, nlvls, b.bcs);
  aggregate_finest_level(amg, b.ch.Xh.lx, b.ch.Xh.ly, b.ch.Xh.lz, b.ch.msh.nelv);
  tamg_nhbr_t nhbr = facet_table(b.ch.msh);
  // Each greedy level groups the nodes of the level before it, so levels must be built in
  // ascending order. With nlvls = 2 the loop does not run and the last level sits directly on
  // level 1.
  for (int32_t l = 2; l < nlvls; ++l) {
    tamg_nhbr_t next;
    // The requested count is an eighth of the level below: 32 nodes ask for 4. With fewer than 8
    // nodes the integer division gives 0, which the max raises to 1.
    aggregate_greedy(amg, l, std::max(amg.lvl(l - 1).nnodes / 8, 1), nhbr, next);
    // The neighbour table of the new aggregates is the input of the next round. A fresh next is
    // declared each time because aggregate_greedy stops on an output table that is not empty.
    nhbr = std::move(next);
  }
  aggregate_end(amg, nlvls);
  // Comes last because the map from the finest points to a level is composed from the map_f2c of
  // every level up to it.
  fill_lvl_map(amg);
}

// Every entry of the level below in exactly one node, members ascending, map_f2c the
// inverse of the member lists.
void expect_partition(const tamg_lvl_t& l) {
  std::vector<int32_t> seen(static_cast<size_t>(l.fine_lvl_dofs), 0);
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_EQ(static_cast<int32_t>(l.nodes.size()), l.nnodes);
  for (const tamg_node_t& node : l.nodes) {
    EXPECT_EQ(node.ndofs, static_cast<int32_t>(node.dofs.size()));
    EXPECT_TRUE(std::is_sorted(node.dofs.begin(), node.dofs.end()));
    for (int32_t d : node.dofs) {
      // These two bounds are ASSERTs because d indexes seen and map_f2c right after.
      ASSERT_GE(d, 0);
      ASSERT_LT(d, l.fine_lvl_dofs);
      ++seen[d];
      EXPECT_EQ(l.map_f2c[d], node.gid);
    }
  }
  // A count of 0 is an entry that no node took, and 2 is an entry held twice.
  for (int32_t s : seen) EXPECT_EQ(s, 1);
}

// Checks a neighbour table of n aggregates: ids run from 1 to n, each column lists distinct
// neighbours first and pads with -1, and the relation is symmetric. For two touching aggregates
// the columns {2, -1} and {1, -1} pass.
void expect_table_sound(const tamg_nhbr_t& t, int32_t n) {
  ASSERT_EQ(t.cols, n);
  std::set<std::pair<int32_t, int32_t>> pairs;
  for (int32_t c = 0; c < t.cols; ++c) {
    std::set<int32_t> col;
    bool tail = false;
    for (int32_t r = 0; r < t.rows; ++r) {
      const int32_t v = t.at(r, c);
      if (v == -1) {
        tail = true;
        continue;
      }
      EXPECT_FALSE(tail) << "entries after -1 in column " << c;
      EXPECT_GE(v, 1);
      EXPECT_LE(v, n);
      // Columns count from 0 but ids from 1, so column c describes aggregate c + 1.
      EXPECT_NE(v, c + 1) << "self entry";
      EXPECT_TRUE(col.insert(v).second) << "repeat in column " << c;
      pairs.insert({c + 1, v});
    }
  }
  // Symmetry is tested after all columns are read, because the reverse of a pair may stand in a
  // later column.
  for (const auto& [a, b] : pairs) EXPECT_TRUE(pairs.count({b, a})) << a << " " << b;
}

TEST(TamgGreedy, AggregatesPartitionEveryLevelOnBoxes) {
  for (int32_t m : {4, 6}) {
    amg_box b(m, m, m, 2);
    tamg_hierarchy_t amg;
    amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 4, b.bcs);
    aggregate_finest_level(amg, 2, 2, 2, b.ch.msh.nelv);
    expect_partition(amg.lvl(1));
    tamg_nhbr_t t2, t3;
    aggregate_greedy(amg, 2, std::max(b.ch.msh.nelv / 8, 1), facet_table(b.ch.msh), t2);
    expect_partition(amg.lvl(2));
    expect_table_sound(t2, amg.lvl(2).nnodes);
    // A rank with a single element cannot coarsen it, and 1 < 1 would fail; the max with 2 turns
    // the check into 1 < 2 there. From two elements on, the level must really shrink.
    EXPECT_LT(amg.lvl(2).nnodes, std::max(b.ch.msh.nelv, 2));
    aggregate_greedy(amg, 3, std::max(amg.lvl(2).nnodes / 8, 1), t2, t3);
    expect_partition(amg.lvl(3));
    expect_table_sound(t3, amg.lvl(3).nnodes);
    aggregate_end(amg, 4);
    expect_partition(amg.lvl(4));
    ASSERT_EQ(amg.lvl(4).nnodes, 1);
    // The last level is a single node holding every level 3 node in ascending order.
    std::vector<int32_t> all(static_cast<size_t>(amg.lvl(3).nnodes));
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(amg.lvl(4).nodes[0].dofs, all);
    fill_lvl_map(amg);
    for (int32_t i = 0; i < b.n; ++i) {
      const int32_t n1 = amg.lvl(1).map_finest2lvl[i];
      // Two points per direction give 8 points per element, numbered element by element: point 19
      // belongs to node 2.
      EXPECT_EQ(n1, i / 8);
      EXPECT_EQ(amg.lvl(2).map_finest2lvl[i], amg.lvl(2).map_f2c[n1]);
      EXPECT_EQ(amg.lvl(4).map_finest2lvl[i], 0);
    }
  }
}

TEST(TamgGreedy, UnevenSplitWithARankOfFewElements) {
  // 3 x 3 x 3 box: rank 0 holds one element, the rest share the others.
  std::vector<int32_t> counts(static_cast<size_t>(pe_size), 0);
  // Rank 0 gets one element, the middle ranks 26 / (pe_size - 1) each and the last rank the
  // remainder. With 4 ranks that is 1, 8, 8 and 26 - 8 * 2 = 10, which adds up to 27. A lone rank
  // takes all 27.
  counts[0] = pe_size > 1 ? 1 : 27;
  for (int32_t r = 1, left = 26; r < pe_size; ++r) {
    counts[r] = r + 1 < pe_size ? left / (pe_size - 1) : left - (left / (pe_size - 1)) * (pe_size - 2);
  }
  amg_box b;
  test::box_mesh_split(b.ch.msh, 3, 3, 3, test::split_counts(counts));
  b.init(2);
  tamg_hierarchy_t amg;
  build_tree(amg, b, 3);
  expect_partition(amg.lvl(1));
  expect_partition(amg.lvl(2));
  expect_partition(amg.lvl(3));
}

TEST(TamgGreedy, VisitOrderDependsOnTheCountAloneAndLeavesTheStream) {
  const std::vector<int32_t> saved = rng.get_seed();
  std::vector<double> plain(5);
  for (double& x : plain) x = rng.uniform01();
  // Rewinds the generator, so the draws below must repeat the values in plain unless
  // tamg_visit_order disturbs the stream.
  rng.put_seed(saved);
  const std::vector<int32_t> a = tamg_visit_order(50);
  const double between = rng.uniform01();
  const std::vector<int32_t> b2 = tamg_visit_order(50);
  EXPECT_EQ(a, b2);
  // The first order was computed before this draw and the second after it. The match with plain[0]
  // covers the first call, and the four draws that follow cover the second.
  EXPECT_EQ(between, plain[0]);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(rng.uniform01(), plain[i]);
  std::vector<int32_t> sorted = a;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int32_t> ids(50);
  std::iota(ids.begin(), ids.end(), 0);
  // Sorting shows that the order is a permutation of 0 to 49; the next check shows that it is not
  // simply the ascending one.
  EXPECT_EQ(sorted, ids);
  EXPECT_NE(a, ids);

  // The same aggregates from two calls with draws in between.
  amg_box b(4, 4, 4, 2);
  std::vector<std::vector<int32_t>> first;
  for (int pass = 0; pass < 2; ++pass) {
    tamg_hierarchy_t amg;
    amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 3, b.bcs);
    aggregate_finest_level(amg, 2, 2, 2, b.ch.msh.nelv);
    tamg_nhbr_t t;
    aggregate_greedy(amg, 2, 8, facet_table(b.ch.msh), t);
    std::vector<std::vector<int32_t>> got;
    for (const tamg_node_t& node : amg.lvl(2).nodes) got.push_back(node.dofs);
    if (pass == 0) first = got;
    else EXPECT_EQ(got, first);
    (void)rng.uniform01();
  }
}

TEST(TamgGreedy, AggregationLogLines) {
  test::log_capture cap;
  amg_box b(2, 2, 2, 2);
  tamg_hierarchy_t amg;
  amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 3, b.bcs);
  aggregate_finest_level(amg, 2, 2, 2, b.ch.msh.nelv);
  tamg_nhbr_t t;
  aggregate_greedy(amg, 2, 1, facet_table(b.ch.msh), t);
  const std::string log = cap.finish();
  // Only the text captured on rank 0 is checked. The other ranks leave here, after they have taken
  // part in both aggregations.
  if (pe_rank != 0) return;
  EXPECT_NE(log.find("-- level 1 -- Aggregation: Element-as-Aggregate\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n        Aggregation: phase1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n        Aggregation: phase2\n"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string(22, ' ') + "Aggregated: ("), std::string::npos) << log;
  EXPECT_NE(log.find("100.00\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n        Aggregation: Done."), std::string::npos) << log;
  if (pe_size == 1) {
    // The 2 x 2 x 2 box has 8 elements, hence 8 level 1 aggregates when one rank owns them all;
    // each number is padded to six characters. On more ranks the local counts differ, so the exact
    // line is checked on one rank only.
    EXPECT_NE(log.find("\n" + std::string(12, ' ') + "Number of Aggregates: (     8,     8,     8)\n"),
              std::string::npos)
        << log;
  }
}

// Repeatable, non-constant test values. The shift by rank gives copies of a shared point different
// values, so that averaging them has a visible effect.
std::vector<double> smooth(const amg_box& b, int32_t n) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) v[i] = std::sin(0.37 * i + 0.1 * pe_rank) + 0.5;
  return v;
}

// Largest difference relative to the largest entry of b, or the absolute difference when b is all
// zero. For a = {1, 2.002} and b = {1, 2} it is 0.002 / 2 = 0.001. b must be at least as long as
// a.
double rel_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double num = 0.0, den = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    num = std::max(num, std::abs(a[i] - b[i]));
    den = std::max(den, std::abs(b[i]));
  }
  return den > 0 ? num / den : num;
}

TEST(TamgOps, TreeAndFlatProductsAgreeAboveLevelZero) {
  amg_box b(4, 4, 4, 3, true);
  test::counting_ax cax;
  cax.inner = b.ax.get();
  tamg_hierarchy_t amg;
  // The hierarchy is given the counting wrapper instead of b.ax, so its operator applications show
  // up in cax.calls.
  amg.init(cax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 4, b.bcs);
  aggregate_finest_level(amg, 3, 3, 3, b.ch.msh.nelv);
  tamg_nhbr_t t2, t3;
  aggregate_greedy(amg, 2, 8, facet_table(b.ch.msh), t2);
  aggregate_greedy(amg, 3, 2, t2, t3);
  aggregate_end(amg, 4);
  fill_lvl_map(amg);
  for (int32_t k = 1; k <= 4; ++k) {
    const int32_t nk = amg.lvl(k).nnodes;
    std::vector<double> in = smooth(b, nk), in2 = in, flat(nk), tree(nk);
    cax.calls = 0;
    amg.matvec(flat.data(), in.data(), k);
    // The flat product applies the fine operator once, whatever the level.
    EXPECT_EQ(cax.calls, 1) << "level " << k;
    EXPECT_EQ(in, in2) << "flat product changed its input at level " << k;
    amg.matvec_impl(tree.data(), in2.data(), k, k);
    EXPECT_LT(rel_diff(tree, flat), 1e-12) << "level " << k;
  }
  // Level 0: the flat product leaves its input, the tree product averages it in place.
  std::vector<double> u = smooth(b, b.n), u0 = u, out(b.n), avg = u;
  amg.matvec(out.data(), u.data(), 0);
  EXPECT_EQ(u, u0);
  // Builds the expected average by hand: sum the copies of each shared point, then scale by mult.
  // Two copies holding 1 and 3 with mult 0.5 both become 2.
  b.ch.gs.op_vector(avg.data(), b.n, GS_OP_ADD);
  for (int32_t i = 0; i < b.n; ++i) avg[i] *= b.coef.mult[i];
  amg.matvec_impl(out.data(), u.data(), 0, 0);
  EXPECT_EQ(u, avg);
}

TEST(TamgOps, RestrictionAndProlongation) {
  amg_box b(4, 4, 2, 2);
  tamg_hierarchy_t amg;
  build_tree(amg, b, 3);
  // Level 1 restriction multiplies its input by mult in place.
  std::vector<double> r0 = smooth(b, b.n), r0_in = r0, c1(amg.lvl(1).nnodes);
  amg.restriction_operator(c1.data(), r0.data(), 1);
  for (int32_t i = 0; i < b.n; ++i) EXPECT_EQ(r0[i], r0_in[i] * b.coef.mult[i]);
  // Above level 1: prolongation copies a node's value to its members, restriction sums them.
  const tamg_lvl_t& l2 = amg.lvl(2);
  std::vector<double> c2(l2.nnodes), fine(l2.fine_lvl_dofs), back(l2.nnodes);
  // Distinct values per node, so that a member filled from the wrong node is noticed.
  for (int32_t i = 0; i < l2.nnodes; ++i) c2[i] = 1.0 + i;
  amg.prolongation_operator(fine.data(), c2.data(), 2);
  for (int32_t j = 0; j < l2.fine_lvl_dofs; ++j) EXPECT_EQ(fine[j], c2[l2.map_f2c[j]]);
  amg.restriction_operator(back.data(), fine.data(), 2);
  for (const tamg_node_t& node : l2.nodes) {
    double s = 0.0;
    for (int32_t d : node.dofs) s += fine[d];
    // Exact comparison is possible because the values are small whole numbers: a node with value 2
    // and three members gives back 6.
    EXPECT_EQ(back[node.gid], s);
  }
}

TEST(TamgOps, TopLevelMassProductOfAConstantIsItsVolume) {
  amg_box b(4, 2, 2, 3, true);
  // With h1 zero and h2 one, only the mass term of the operator is left, and its product with a
  // constant sums to the constant times the volume.
  for (int32_t i = 0; i < b.n; ++i) {
    b.coef.h1[i] = 0.0;
    b.coef.h2[i] = 1.0;
  }
  b.coef.ifh2 = true;
  tamg_hierarchy_t amg;
  build_tree(amg, b, 3);
  const double c = 2.5;
  double top = 0.0;
  amg.matvec(&top, &c, 3);
  // The tree is built per rank and each top node covers only local elements, so the volume appears
  // after summing: 2.5 * 16 = 40 for the 4 x 2 x 2 box.
  MPI_Allreduce(MPI_IN_PLACE, &top, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  EXPECT_NEAR(top, c * b.coef.volume, 1e-12 * b.coef.volume);
  EXPECT_NEAR(b.coef.volume, 16.0, 1e-10);
}

TEST(TamgOps, ZeroDirichletRowsOfTheLevelZeroProductStayZero) {
  amg_box b(4, 2, 2, 3);
  zero_dirichlet_t wall;
  wall.init_base(b.coef);
  // The x- side of the box: facet 0 of every element at ex = 0.
  for (int32_t e = 0; e < b.ch.msh.nelv; ++e) {
    // The test uses the global element number, since a rank may start in the middle of a row.
    // Elements run along x first, four to a row: global 8 has ex = 0, global 9 has ex = 1.
    if ((b.ch.msh.offset_el + e) % 4 == 0) wall.mark_facet(0, e);
  }
  wall.finalize();
  b.bcs.append(wall);
  tamg_hierarchy_t amg;
  build_tree(amg, b, 3);
  std::vector<double> c(b.n, 1.0), out(b.n);
  amg.matvec(out.data(), c.data(), 0);
  int64_t masked = wall.mask_size();
  // The mask list is read from index 1 up to and including mask_size(), while the values in it
  // index out directly.
  for (int32_t m = 1; m <= wall.mask_size(); ++m) EXPECT_EQ(out[wall.msk[m]], 0.0);
  // A rank without wall elements has an empty mask and checks nothing above, so the sum over ranks
  // proves that some points were tested.
  MPI_Allreduce(MPI_IN_PLACE, &masked, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  EXPECT_GT(masked, 0);
  // The top-level product of the constant: the masked points contribute nothing.
  const double one = 1.0;
  double top = 0.0;
  amg.matvec(&top, &one, 3);
  EXPECT_TRUE(std::isfinite(top));
}

TEST(TamgMessages, LevelCountsAndLifeCycle) {
  amg_box b(2, 2, 2, 2);
  tamg_hierarchy_t amg;
  for (int32_t n : {1, 0}) {
    EXPECT_FATAL(amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, n, b.bcs),
                 "Need to request at least two multigrid levels.");
    // A refused init leaves no level records behind, which lets the same object be initialised
    // further down.
    EXPECT_EQ(amg.n_records(), 0);
  }
  // Freeing is allowed on a hierarchy that holds no levels, and more than once.
  amg.free();
  amg.free();
  amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 2, b.bcs);
  EXPECT_FATAL(amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 2, b.bcs),
               "tamg_init: the hierarchy holds levels; free it first");
  aggregate_finest_level(amg, 2, 2, 2, b.ch.msh.nelv);
  tamg_nhbr_t t;
  EXPECT_FATAL(aggregate_greedy(amg, 1, 4, facet_table(b.ch.msh), t),
               "For now, can only use greedy agg after elms have been aggregated to points (level 1)");
  EXPECT_FATAL(aggregate_pairs(amg, 0, 4, facet_table(b.ch.msh), t),
               "For now, can only use greedy agg after elms have been aggregated to points (level 1)");
  // A single -1 names no neighbour, yet the table still counts as filled and is refused as output.
  t.rows = 1;
  t.cols = 1;
  t.entries = {-1};
  EXPECT_FATAL(aggregate_greedy(amg, 2, 4, facet_table(b.ch.msh), t),
               "tamg aggregation: the neighbour table of level 2 must be empty on entry");
  amg.free();
  EXPECT_EQ(amg.nlvls, 0);
  EXPECT_EQ(amg.ax, nullptr);
  // After free the object can be used again, here with another level count. Before any aggregation
  // the records exist and the finest maps have their full length, but lvl stays at -1.
  amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 3, b.bcs);
  EXPECT_EQ(amg.n_records(), 3);
  EXPECT_EQ(amg.lvl(3).lvl, -1);
  EXPECT_EQ(static_cast<int32_t>(amg.lvl(3).map_finest2lvl.size()), b.n);
}

}  // namespace
}  // namespace vork
