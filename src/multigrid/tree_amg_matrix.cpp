/*
 * Reads the hierarchy's matrix-free operators entry by entry: the product with the unit vector of
 * column i is that column, and row j of it is the entry. Each function takes its vector lengths
 * from the level records, builds the input and calls the level product, restriction or
 * prolongation. Nothing is kept between calls, so the level records, and gs_h for level 0, must be
 * set up first.
 */
#include "multigrid/tree_amg_matrix.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "multigrid/tree_amg.hpp"

namespace vork {

namespace {

// Length of level-lvl vectors (the node count of its record; level 0: the finest points).
int32_t level_size(const tamg_hierarchy_t& amg, int32_t lvl) {
  return lvl == 0 ? amg.lvl(1).fine_lvl_dofs : amg.lvl(lvl).nnodes;
}

// u = unit vector of column c, continuous at level 0.
void unit(tamg_hierarchy_t& amg, std::vector<double>& u, int32_t c, int32_t lvl) {
  std::fill(u.begin(), u.end(), 0.0);
  u[c] = 1.0;
  // The sum carries the 1 to the other copies of a shared point, so the input takes one value at
  // all of them.
  if (lvl == 0) amg.gs_h->op_vector(u.data(), static_cast<int32_t>(u.size()), GS_OP_ADD);
}

void line(int32_t j, int32_t i, double v) { std::printf("%d %d %.17g\n", j + 1, i + 1, v); }

}  // namespace

double tamg_sample_matrix_val(tamg_hierarchy_t& amg, int32_t lvl, int32_t i, int32_t j) {
  const int32_t n = level_size(amg, lvl);
  std::vector<double> u(static_cast<size_t>(n), 0.0), v(static_cast<size_t>(n), 0.0);
  unit(amg, u, i, lvl);
  amg.matvec(v.data(), u.data(), lvl);
  return v[j];
}

void tamg_sample_zero(tamg_hierarchy_t& amg, int32_t lvl) {
  const int32_t n = level_size(amg, lvl);
  std::vector<double> u(static_cast<size_t>(n), 0.0), v(static_cast<size_t>(n), 0.0);
  // Summing zeros changes nothing, but other ranks are in the same exchange inside unit;
  // gather-scatter first, then product, must stay the order of tamg_sample_matrix_val.
  if (lvl == 0) amg.gs_h->op_vector(u.data(), n, GS_OP_ADD);
  amg.matvec(v.data(), u.data(), lvl);
}

void tamg_print_matrix(tamg_hierarchy_t& amg, int32_t lvl) {
  const int32_t n = level_size(amg, lvl);
  std::vector<double> u(static_cast<size_t>(n)), v(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      std::fill(v.begin(), v.end(), 0.0);
      unit(amg, u, i, lvl);
      amg.matvec(v.data(), u.data(), lvl);
      line(j, i, v[j]);
    }
  }
  std::fflush(stdout);
}

void tamg_print_restriction_matrix(tamg_hierarchy_t& amg, int32_t lvl) {
  const int32_t n = level_size(amg, lvl), m = level_size(amg, lvl + 1);
  std::vector<double> u(static_cast<size_t>(n)), v(static_cast<size_t>(m));
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < m; ++j) {
      std::fill(v.begin(), v.end(), 0.0);
      unit(amg, u, i, lvl);
      // The operator is named by its coarse level, so restricting from level 0 passes 1.
      amg.restriction_operator(v.data(), u.data(), lvl + 1);
      line(j, i, v[j]);
    }
  }
  std::fflush(stdout);
}

void tamg_print_prolongation_matrix(tamg_hierarchy_t& amg, int32_t lvl) {
  const int32_t n = level_size(amg, lvl), m = level_size(amg, lvl + 1);
  std::vector<double> u(static_cast<size_t>(m)), v(static_cast<size_t>(n));
  for (int32_t i = 0; i < m; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      std::fill(v.begin(), v.end(), 0.0);
      std::fill(u.begin(), u.end(), 0.0);
      // The vector is set by hand because unit, given lvl 0, would run the gather-scatter on this
      // coarse vector of m entries.
      u[i] = 1.0;
      amg.prolongation_operator(v.data(), u.data(), lvl + 1);
      line(j, i, v[j]);
    }
  }
  std::fflush(stdout);
}

}  // namespace vork
