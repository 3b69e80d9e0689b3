#pragma once
// Aggregation that fills the tree AMG hierarchy, level by level: level 1 takes one node per
// element; further levels group the nodes below with a randomised greedy algorithm on their
// neighbour graph (pairwise aggregation is offered too); the last level is one node. It is
// local to each rank (neighbours on other ranks are skipped); only the log statistics are
// reduced, so every rank calls aggregate_finest_level and aggregate_greedy together.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vork {

class tamg_hierarchy_t;

/// A neighbour table: `rows` entries per column, one column per node, column-major. An
/// entry minus the table's offset that lies in 1..n names a neighbouring node of this rank
/// (position entry - offset - 1); any other value is skipped. The aggregates' tables hold
/// aggregate numbers from 1 (offset 0) and -1 in unused rows.
struct tamg_nhbr_t {
  int32_t rows = 0;
  int32_t cols = 0;
  std::vector<int32_t> entries;  // entry (r, c) at r + rows*c

  bool empty() const { return entries.empty() && rows == 0 && cols == 0; }
  int32_t at(int32_t r, int32_t c) const {
    return entries[static_cast<std::size_t>(r) + static_cast<std::size_t>(rows) * static_cast<std::size_t>(c)];
  }
};

/// Level 1: node e holds the points of element e in storage order; logs two lines.
/// Collective (the log statistics).
void aggregate_finest_level(tamg_hierarchy_t& tamg, int32_t lx, int32_t ly, int32_t lz,
                            int32_t nelv);
/// Level lvl (>= 2) by greedy aggregation of the nodes of level lvl - 1 with neighbour table
/// node_nhbr (level 2: the mesh's facet neighbours, offset the element offset); agg_nhbr
/// (empty on entry) receives the new nodes' table. Collective (the log statistics).
void aggregate_greedy(tamg_hierarchy_t& tamg, int32_t lvl, int32_t max_aggs,
                      const tamg_nhbr_t& node_nhbr, tamg_nhbr_t& agg_nhbr);
/// Level lvl by pairing each node with its first unaggregated neighbour. Local.
void aggregate_pairs(tamg_hierarchy_t& tamg, int32_t lvl, int32_t max_aggs,
                     const tamg_nhbr_t& node_nhbr, tamg_nhbr_t& agg_nhbr);
/// Level lvl as one node holding every node of level lvl - 1. Local.
void aggregate_end(tamg_hierarchy_t& tamg, int32_t lvl);

/// First greedy pass: roots in a visiting order fixed by n_fine alone (the generator is
/// seeded with 3901 and its state restored), each with its unaggregated neighbours.
/// aggregate_size grows to the count + 20 when full. Aggregate numbers are from 0 here.
void agg_greedy_first_pass(int32_t& n_aggs, int32_t n_fine, const tamg_nhbr_t& node_nhbr,
                           int32_t nhbr_offset, std::vector<int32_t>& is_aggregated,
                           std::vector<int32_t>& aggregate_size);
/// Second pass: every node left joins its smallest neighbouring aggregate (first in row
/// order among equals), or roots a new one within the room of aggregate_size.
void agg_greedy_second_pass(int32_t& n_aggs, int32_t n_fine, const tamg_nhbr_t& node_nhbr,
                            int32_t nhbr_offset, std::vector<int32_t>& is_aggregated,
                            std::vector<int32_t>& aggregate_size);
/// The neighbour table of the aggregates: column a lists the distinct aggregates adjacent
/// to a in order of discovery (numbers from 1), then -1.
void agg_fill_nhbr_info(tamg_nhbr_t& agg_nhbr, int32_t& n_agg_nhbr, int32_t n_fine,
                        const tamg_nhbr_t& node_nhbr, int32_t nhbr_offset,
                        const std::vector<int32_t>& is_aggregated);

/// The visiting order of n nodes (positions from 0), drawn under the fixed seed 3901; the
/// caller's random stream is left as it was.
std::vector<int32_t> tamg_visit_order(int32_t n);

/// Log lines of the aggregation (rank 0; the statistics are reduced over vork_comm).
void aggregation_monitor_finest(int32_t lvl, int32_t nelv);
void aggregation_monitor_phase1(int32_t n_fine, int32_t n_aggs,
                                const std::vector<int32_t>& is_aggregated);
void aggregation_monitor_phase2(int32_t n_fine, int32_t n_aggs,
                                const std::vector<int32_t>& is_aggregated);
void aggregation_monitor_final(int32_t n_aggs);

}  // namespace vork
