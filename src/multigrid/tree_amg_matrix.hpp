#pragma once
// Reading the tree AMG's matrix-free level operators back entry by entry. The printers write
// every entry of a level operator, restriction or prolongation to standard output, one line
// "j i v" per entry (printf "%d %d %.17g": row, column, value; indices from 1), column after
// column, rows ascending within a column, every rank its own lines. They are debugging
// tools: each entry costs one product. At level 0 (and, for the operator, at every level)
// they are collective and need the same sizes on every rank.
#include <cstdint>

namespace vork {

class tamg_hierarchy_t;

/// The level-lvl operator, n(lvl) x n(lvl).
void tamg_print_matrix(tamg_hierarchy_t& amg, int32_t lvl);
/// The restriction from level lvl to lvl + 1, n(lvl + 1) x n(lvl).
void tamg_print_restriction_matrix(tamg_hierarchy_t& amg, int32_t lvl);
/// The prolongation from level lvl + 1 to lvl, n(lvl) x n(lvl + 1).
void tamg_print_prolongation_matrix(tamg_hierarchy_t& amg, int32_t lvl);
/// Entry (row j, column i) of the level-lvl operator, positions from 0. Collective: every
/// rank makes the same number of calls.
double tamg_sample_matrix_val(tamg_hierarchy_t& amg, int32_t lvl, int32_t i, int32_t j);
/// The collective steps of one sample on a zero vector: a rank with fewer entries than
/// another joins that rank's extra samples with it.
void tamg_sample_zero(tamg_hierarchy_t& amg, int32_t lvl);

}  // namespace vork
