/*
 * Groups the nodes of one tree level into the nodes of the next, on each rank separately, from a
 * table of neighbours. Elements become the first nodes, a greedy or pairwise pass coarsens them,
 * and a single node closes the tree. The passes share two arrays: is_aggregated gives a fine node
 * its aggregate or -1, aggregate_size counts the members. From these build_level fills the level
 * record, and agg_fill_nhbr_info derives the neighbour table for the next call, so levels must be
 * built in ascending order. Some of the logging reduces over all ranks, so every rank has to make
 * the same calls.
 */
#include "multigrid/tree_amg_aggregate.hpp"

#include <mpi.h>

#include <algorithm>
#include <string>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/rng.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "mesh/mesh.hpp"
#include "multigrid/tree_amg.hpp"

namespace vork {

namespace {

// The largest int32 value, so a real member count compares below it; it marks sizes not yet set
// and starts the search for the smallest aggregate.
constexpr int32_t size_unset = 2147483647;

// Calls f(u) for every local neighbour u (position from 0) of node v, in row order.
template <class F>
void for_local_nhbrs(const tamg_nhbr_t& t, int32_t offset, int32_t n_fine, int32_t v, F&& f) {
  for (int32_t r = 0; r < t.rows; ++r) {
    // Entries count from 1, after the offset of the table's numbering. With offset 100 and n_fine
    // 50, entry 101 is node 0 and entry 150 is node 49; 151 belongs to another rank and is
    // dropped, as are 0 and -1, which come out negative. Aggregates therefore never cross ranks.
    // The 64-bit type keeps the subtraction from overflowing.
    const int64_t u = static_cast<int64_t>(t.at(r, v)) - offset - 1;
    if (u >= 0 && u < n_fine) f(static_cast<int32_t>(u));
  }
}

// "(min,mean,max)" of one int32 per rank; the mean is the sum divided by the rank count.
std::string min_mean_max(int32_t v) {
  // The mean is an integer division that drops the fraction: ranks holding 4, 5 and 5 print a mean
  // of 14 / 3 = 4. The opening bracket comes from the caller's text.
  int32_t mn = v, mx = v, sum = v;
  MPI_Allreduce(MPI_IN_PLACE, &mn, 1, MPI_INT32_T, MPI_MIN, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &mx, 1, MPI_INT32_T, MPI_MAX, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &sum, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  return fmt_int(mn, 6) + "," + fmt_int(sum / pe_size, 6) + "," + fmt_int(mx, 6) + ")";
}

void monitor_phase(const char* phase, int32_t n_fine, int32_t n_aggs,
                   const std::vector<int32_t>& is_aggregated) {
  int32_t aggregated = 0;
  for (int32_t i = 0; i < n_fine; ++i) aggregated += is_aggregated[i] >= 0 ? 1 : 0;
  vork_log.message(fmt_text(std::string("Aggregation: ") + phase, 27));
  vork_log.message(fmt_text("Number of Aggregates: (", 35) + min_mean_max(n_aggs));
  std::string line = fmt_text("Aggregated: (", 35) + min_mean_max(aggregated);
  // Both counts are summed over the ranks, so the percentage describes the whole run and not this
  // rank.
  int64_t sums[2] = {aggregated, n_fine};
  MPI_Allreduce(MPI_IN_PLACE, sums, 2, MPI_INT64_T, MPI_SUM, vork_comm);
  // No nodes anywhere: nothing is left unaggregated.
  const double pct = sums[1] > 0 ? 100.0 * (static_cast<double>(sums[0]) /
                                            static_cast<double>(sums[1]))
                                 : 100.0;
  vork_log.message(line + fmt_fixed(pct, 6, 2));
}

// Makes aggregate number n_aggs (from 0) rooted at v, with v's unaggregated neighbours.
void make_root(int32_t v, int32_t a, const tamg_nhbr_t& t, int32_t offset, int32_t n_fine,
               std::vector<int32_t>& is_aggregated, std::vector<int32_t>& aggregate_size) {
  // Marking v before the scan keeps the size right when a row names v itself, and marking each
  // neighbour at once does the same when a row names it twice.
  is_aggregated[v] = a;
  aggregate_size[a] = 1;
  for_local_nhbrs(t, offset, n_fine, v, [&](int32_t u) {
    if (is_aggregated[u] < 0) {
      is_aggregated[u] = a;
      ++aggregate_size[a];
    }
  });
}

// Level lvl from the aggregates: node i holds the nodes k with is_aggregated[k] == i, in
// ascending order.
void build_level(tamg_hierarchy_t& tamg, int32_t lvl, int32_t n_aggs, int32_t n_fine,
                 const std::vector<int32_t>& is_aggregated,
                 const std::vector<int32_t>& aggregate_size) {
  // Only the first n_aggs sizes are real; aggregate_size may have spare entries behind them that
  // still hold size_unset.
  int64_t total = 0;
  for (int32_t i = 0; i < n_aggs; ++i) total += aggregate_size[i];
  tamg_lvl_t& l = tamg.lvl(lvl);
  tamg_lvl_init(l, lvl, n_aggs, static_cast<int32_t>(total));
  for (int32_t i = 0; i < n_aggs; ++i) tamg_node_init(l.nodes[i], i, aggregate_size[i]);
  std::vector<int32_t> filled(static_cast<size_t>(n_aggs), 0);
  for (int32_t k = 0; k < n_fine; ++k) {
    const int32_t i = is_aggregated[k];
    // Each node that passes takes one free slot, so k stays below the total and the write to
    // map_f2c is in range. Going through k upwards gives ascending members: is_aggregated 1 0 1
    // makes node 0 hold 1 and node 1 hold 0 and 2.
    if (i < 0 || i >= n_aggs || filled[i] >= l.nodes[i].ndofs) {
      vork_error("Aggregation problem. Not enough dofs in node.");
    }
    l.nodes[i].dofs[filled[i]++] = k;
    l.map_f2c[k] = i;
  }
  // The loop above catches sizes that are too small, this one sizes that are too large; after
  // both, every fine node is in exactly one aggregate.
  for (int32_t i = 0; i < n_aggs; ++i) {
    if (filled[i] != l.nodes[i].ndofs) vork_error("Aggregation problem. Not enough dofs in node.");
  }
}

struct nhbr_source {
  int32_t offset;
  int32_t n_fine;
};

nhbr_source check_level(tamg_hierarchy_t& tamg, int32_t lvl, const tamg_nhbr_t& node_nhbr,
                        const tamg_nhbr_t& agg_nhbr) {
  if (lvl <= 1) {
    vork_error("For now, can only use greedy agg after elms have been aggregated to points (level 1)");
  }
  if (!agg_nhbr.entries.empty()) {
    vork_error("tamg aggregation: the neighbour table of level " + std::to_string(lvl) +
               " must be empty on entry");
  }
  const int32_t n_fine = tamg.lvl(lvl - 1).nnodes;
  // The passes read a column for every fine node, so a narrower table would be read past its end.
  if (node_nhbr.cols < n_fine) {
    vork_error("tamg aggregation: the neighbour table of level " + std::to_string(lvl - 1) +
               " has fewer columns than nodes");
  }
  // Level 2 reads the mesh's facet table, which numbers elements over all ranks; higher levels
  // read tables from agg_fill_nhbr_info, which number aggregates on this rank alone and need no
  // offset.
  return {lvl == 2 ? tamg.msh->offset_el : 0, n_fine};
}

}  // namespace

std::vector<int32_t> tamg_visit_order(int32_t n) {
  std::vector<int32_t> order(static_cast<size_t>(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) order[i] = i;
  // The fixed seed makes the order depend on n alone, so repeated runs build the same tree.
  rng_fixed_seed_scope fixed(3901);
  // Fisher-Yates shuffle: position i swaps with a j drawn from 0 to i. For i = 4 and r = 0.7, r *
  // 5 = 3.5 gives j = 3.
  for (int32_t i = n - 1; i >= 1; --i) {
    const double r = rng.uniform01();
    const int32_t j = static_cast<int32_t>(r * (i + 1));
    std::swap(order[i], order[j]);
  }
  return order;
}

void aggregate_finest_level(tamg_hierarchy_t& tamg, int32_t lx, int32_t ly, int32_t lz,
                            int32_t nelv) {
  const int32_t npe = lx * ly * lz;
  tamg_lvl_t& l = tamg.lvl(1);
  // Each element owns its copies of shared points, so the nodes don't overlap and map_f2c is
  // filled completely. With 8 points per direction and 100 elements, npe is 512 and the level
  // covers 51200 entries.
  tamg_lvl_init(l, 1, nelv, nelv * npe);
  for (int32_t e = 0; e < nelv; ++e) {
    tamg_node_t& node = l.nodes[e];
    tamg_node_init(node, e, npe);
    int32_t m = 0;
    for (int32_t k = 0; k < lz; ++k) {
      for (int32_t j = 0; j < ly; ++j) {
        for (int32_t i = 0; i < lx; ++i) {
          const int32_t p = linear_index(i, j, k, e, lx, ly, lz);
          node.dofs[m++] = p;
          l.map_f2c[p] = e;
        }
      }
    }
  }
  aggregation_monitor_finest(1, nelv);
}

// Makes a root only of a node whose local neighbours are all free, so that each aggregate starts
// as a whole neighbourhood. In a chain 0-1-2-3-4 visited from 2, the aggregate is 1, 2, 3; nodes 0
// and 4 then touch it and are left for the second pass.
void agg_greedy_first_pass(int32_t& n_aggs, int32_t n_fine, const tamg_nhbr_t& node_nhbr,
                           int32_t nhbr_offset, std::vector<int32_t>& is_aggregated,
                           std::vector<int32_t>& aggregate_size) {
  const std::vector<int32_t> order = tamg_visit_order(n_fine);
  for (int32_t v : order) {
    if (is_aggregated[v] >= 0) continue;
    bool free_nhbrs = true;
    for_local_nhbrs(node_nhbr, nhbr_offset, n_fine, v,
                    [&](int32_t u) { free_nhbrs = free_nhbrs && is_aggregated[u] < 0; });
    if (!free_nhbrs) continue;
    const int32_t a = n_aggs++;
    // The caller's size is a first guess and not a cap. If it was 4, the fifth aggregate grows the
    // array to 25 entries, so the next 20 need no further resize.
    if (static_cast<int32_t>(aggregate_size.size()) < n_aggs) {
      aggregate_size.resize(static_cast<size_t>(n_aggs) + 20, size_unset);
    }
    make_root(v, a, node_nhbr, nhbr_offset, n_fine, is_aggregated, aggregate_size);
  }
}

// Hands each leftover node to the smallest aggregate it touches. Sizes are updated at once, so
// later nodes see them and the aggregates stay balanced.
void agg_greedy_second_pass(int32_t& n_aggs, int32_t n_fine, const tamg_nhbr_t& node_nhbr,
                            int32_t nhbr_offset, std::vector<int32_t>& is_aggregated,
                            std::vector<int32_t>& aggregate_size) {
  for (int32_t v = 0; v < n_fine; ++v) {
    if (is_aggregated[v] >= 0) continue;
    int32_t best = -1;
    int32_t best_size = size_unset;
    for_local_nhbrs(node_nhbr, nhbr_offset, n_fine, v, [&](int32_t u) {
      const int32_t a = is_aggregated[u];
      // The strict comparison lets the first in row order win a tie: among neighbours in
      // aggregates of size 7, 5 and 5, the node joins the first of size 5.
      if (a >= 0 && aggregate_size[a] < best_size) {
        best = a;
        best_size = aggregate_size[a];
      }
    });
    // The first pass skips a node only when a neighbour is already aggregated, and assignments are
    // never undone, so a node it left behind finds an aggregate here when both passes read the
    // same table.
    if (best >= 0) {
      is_aggregated[v] = best;
      ++aggregate_size[best];
      continue;
    }
    const int32_t a = n_aggs++;
    if (static_cast<int32_t>(aggregate_size.size()) < n_aggs) {
      vork_error("Creating too many aggregates... something might be wrong... try increasing max_aggs");
    }
    make_root(v, a, node_nhbr, nhbr_offset, n_fine, is_aggregated, aggregate_size);
  }
}

// Builds the aggregates' neighbour table in two sweeps over the same pairs: the first counts them
// to size the table, the second fills it. Every node must be aggregated by then, or the sweep
// stops.
void agg_fill_nhbr_info(tamg_nhbr_t& agg_nhbr, int32_t& n_agg_nhbr, int32_t n_fine,
                        const tamg_nhbr_t& node_nhbr, int32_t nhbr_offset,
                        const std::vector<int32_t>& is_aggregated) {
  n_agg_nhbr = 0;
  int32_t m = 0;
  for (int32_t v = 0; v < n_fine; ++v) m = std::max(m, is_aggregated[v] + 1);
  std::vector<int32_t> counter(static_cast<size_t>(m), 0);
  // Calls f(a, b) for every local neighbour pair, stopping on an unaggregated node.
  auto sweep = [&](auto&& f) {
    for (int32_t v = 0; v < n_fine; ++v) {
      const int32_t a = is_aggregated[v];
      if (a < 0) vork_error("Unaggregated element detected. We do not want to handle that here...");
      for_local_nhbrs(node_nhbr, nhbr_offset, n_fine, v, [&](int32_t u) {
        const int32_t b = is_aggregated[u];
        if (b < 0) vork_error("Unaggregated element detected. We do not want to handle that here...");
        if (b != a) f(a, b);
      });
      if (m > 0) n_agg_nhbr = std::max(n_agg_nhbr, counter[a]);
    }
  };
  // Counts node pairs and not distinct aggregates, so it is an upper bound. If two nodes of
  // aggregate 0 touch aggregate 1 and one of them also touches 2, the count is 3.
  sweep([&](int32_t a, int32_t) { ++counter[a]; });
  agg_nhbr.rows = n_agg_nhbr;
  agg_nhbr.cols = m;
  // One column per aggregate, as wide as the largest count. Slots left at -1 are later dropped by
  // for_local_nhbrs.
  agg_nhbr.entries.assign(static_cast<size_t>(n_agg_nhbr) * static_cast<size_t>(m), -1);
  const int32_t rows = n_agg_nhbr;
  sweep([&](int32_t a, int32_t b) {
    int32_t* col = agg_nhbr.entries.data() + static_cast<size_t>(rows) * static_cast<size_t>(a);
    for (int32_t r = 0; r < rows; ++r) {
      // A neighbour already listed is not entered again, so the example with count 3 ends as 2, 3,
      // -1. Entries are b + 1 because the readers of the table expect numbers from 1.
      if (col[r] == b + 1) return;
      if (col[r] == -1) {
        col[r] = b + 1;
        return;
      }
    }
    vork_error("Aggregates have too many neighbors... probably. Or some other error.");
  });
}

void aggregate_greedy(tamg_hierarchy_t& tamg, int32_t lvl, int32_t max_aggs,
                      const tamg_nhbr_t& node_nhbr, tamg_nhbr_t& agg_nhbr) {
  const nhbr_source src = check_level(tamg, lvl, node_nhbr, agg_nhbr);
  const int32_t n_fine = src.n_fine;
  std::vector<int32_t> is_aggregated(static_cast<size_t>(n_fine), -1);
  // max_aggs only sets the starting length of this array; the number of aggregates follows from
  // the neighbour table and the visiting order.
  std::vector<int32_t> aggregate_size(static_cast<size_t>(std::max(max_aggs, 0)), size_unset);
  int32_t n_aggs = 0;
  agg_greedy_first_pass(n_aggs, n_fine, node_nhbr, src.offset, is_aggregated, aggregate_size);
  aggregation_monitor_phase1(n_fine, n_aggs, is_aggregated);
  agg_greedy_second_pass(n_aggs, n_fine, node_nhbr, src.offset, is_aggregated, aggregate_size);
  aggregation_monitor_phase2(n_fine, n_aggs, is_aggregated);
  int32_t n_agg_nhbr = 0;
  agg_fill_nhbr_info(agg_nhbr, n_agg_nhbr, n_fine, node_nhbr, src.offset, is_aggregated);
  build_level(tamg, lvl, n_aggs, n_fine, is_aggregated, aggregate_size);
  aggregation_monitor_final(n_aggs);
}

// Joins each free node with its first free local neighbour in row order, or leaves it alone when
// there is none.
void aggregate_pairs(tamg_hierarchy_t& tamg, int32_t lvl, int32_t /*max_aggs*/,
                     const tamg_nhbr_t& node_nhbr, tamg_nhbr_t& agg_nhbr) {
  const nhbr_source src = check_level(tamg, lvl, node_nhbr, agg_nhbr);
  const int32_t n_fine = src.n_fine;
  std::vector<int32_t> is_aggregated(static_cast<size_t>(n_fine), -1);
  // Even if no node finds a partner there are only n_fine aggregates, so the array never has to
  // grow.
  std::vector<int32_t> aggregate_size(static_cast<size_t>(n_fine), size_unset);
  int32_t n_aggs = 0;
  for (int32_t v : tamg_visit_order(n_fine)) {
    if (is_aggregated[v] >= 0) continue;
    int32_t partner = -1;
    for_local_nhbrs(node_nhbr, src.offset, n_fine, v, [&](int32_t u) {
      if (partner < 0 && is_aggregated[u] < 0) partner = u;
    });
    const int32_t a = n_aggs++;
    is_aggregated[v] = a;
    aggregate_size[a] = 1;
    if (partner >= 0) {
      is_aggregated[partner] = a;
      aggregate_size[a] = 2;
    }
  }
  int32_t n_agg_nhbr = 0;
  agg_fill_nhbr_info(agg_nhbr, n_agg_nhbr, n_fine, node_nhbr, src.offset, is_aggregated);
  build_level(tamg, lvl, n_aggs, n_fine, is_aggregated, aggregate_size);
  aggregation_monitor_final(n_aggs);
}

// Puts all nodes of the level below into one node per rank, without a neighbour table. That level
// must be complete, since its node count and gids are read here.
void aggregate_end(tamg_hierarchy_t& tamg, int32_t lvl) {
  const tamg_lvl_t& below = tamg.lvl(lvl - 1);
  const int32_t n = below.nnodes;
  tamg_lvl_t& l = tamg.lvl(lvl);
  tamg_lvl_init(l, lvl, 1, n);
  tamg_node_init(l.nodes[0], 0, n);
  for (int32_t i = 0; i < n; ++i) {
    // A gid equals the node's position on its level, so the member list and map_f2c describe the
    // same assignment.
    l.nodes[0].dofs[i] = below.nodes[i].gid;
    l.map_f2c[i] = 0;
  }
}

void aggregation_monitor_finest(int32_t lvl, int32_t nelv) {
  vork_log.message("-- level" + fmt_int(lvl, 2) + fmt_text("-- Aggregation: Element-as-Aggregate", 37));
  vork_log.message(fmt_text("Number of Aggregates: (", 35) + min_mean_max(nelv));
}

void aggregation_monitor_phase1(int32_t n_fine, int32_t n_aggs,
                                const std::vector<int32_t>& is_aggregated) {
  monitor_phase("phase1", n_fine, n_aggs, is_aggregated);
}

void aggregation_monitor_phase2(int32_t n_fine, int32_t n_aggs,
                                const std::vector<int32_t>& is_aggregated) {
  monitor_phase("phase2", n_fine, n_aggs, is_aggregated);
}

void aggregation_monitor_final(int32_t n_aggs) {
  // Prints this rank's own count without a reduction, unlike the other monitors.
  vork_log.message(fmt_text("Aggregation: Done.", 26) + fmt_int(n_aggs, 6));
}

}  // namespace vork
