#pragma once
// The tree-based algebraic multigrid solver: builds the tree of aggregates over a
// spectral-element operator, gives each level a Chebyshev smoother and work vectors, and
// approximately solves A z = r by a fixed number of V-cycles (no tolerance). It is the
// coarse-grid solver of the polynomial multigrid and, for "tamg", of the hybrid Schwarz
// multigrid. Set-up, solve and release are collective.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_utils.hpp"
#include "multigrid/tree_amg.hpp"
#include "multigrid/tree_amg_smoother.hpp"

namespace vork {

/// Work vectors of one level.
struct tamg_wrk_t {
  int32_t n = -1;
  std::vector<double> r, b, x;
  void* r_d = nullptr;
  void* b_d = nullptr;
  void* x_d = nullptr;
};

/// Most levels a case may ask of the hierarchy ("coarse_grid.levels"): a 4-byte point count
/// halves no more often, and levels with too few points are dropped anyway. A larger request
/// would only size the level arrays, so it is refused where it is read.
inline constexpr int32_t tamg_max_levels = 31;

/// The level count read at `key` of `json`: more than tamg_max_levels stops with
/// "Parameter <path> is <n>, but must be at most 31"; fewer than two, when the hierarchy is
/// built (`used`), with "Need to request at least two multigrid levels. Parameter <path> is
/// <n>, but must be 2 to 31".
void tamg_check_levels(const json_file& json, std::string_view key, int32_t levels, bool used);

class tamg_solver_t {
 public:
  tamg_solver_t() = default;
  tamg_solver_t(const tamg_solver_t&) = delete;
  tamg_solver_t& operator=(const tamg_solver_t&) = delete;
  virtual ~tamg_solver_t() { free(); }

  /// Builds the hierarchy of nlvls (>= 2) requested levels (fewer when some rank has too
  /// little to aggregate, with a warning unless `warn_fewer_levels` is false: a count the
  /// user did not ask for is cut to what the mesh holds in silence), the smoothers of degree
  /// cheby_degree and the work vectors. The references must outlive the solver. The solver
  /// must be new or freed.
  virtual void init(ax_t& ax, space_t& Xh, coef_t& coef, mesh_t& msh, gs_t& gs_h,
                    int32_t nlvls, bc_list_t& blst, int32_t max_iter, int32_t cheby_degree,
                    bool warn_fewer_levels = true);
  /// z (n values) ~ A^-1 r by max_iter V-cycles from zero; max_iter 0 gives z = 0.
  virtual void solve(double* z, const double* r, int32_t n);
  /// One V-cycle on the work vectors; zero_init is read at the first smoothing and left
  /// false.
  virtual void cycle(bool& zero_init);
  /// Device twin of cycle: stops in this build.
  virtual void cycle_d(bool& zero_init);
  /// Releases everything; safe when never initialised and twice.
  virtual void free();

  std::unique_ptr<tamg_hierarchy_t> amg;
  std::vector<amg_cheby_t> smoo;
  std::vector<tamg_wrk_t> wrk;
  int32_t nlvls = 0;
  int32_t max_iter = 0;

 private:
  std::vector<std::string> region_names_;  // "AMG_level_<k>", made at set-up
};

/// r = f - A x on level lvl.
void calc_resid(double* r, const double* x, const double* f, tamg_hierarchy_t& amg,
                int32_t lvl, int32_t n);
/// The two log lines that open an aggregation level (agg_type 1 greedy, 2 pairwise).
void print_preagg_info(int32_t lvl, int32_t num_aggs, int32_t agg_type);

}  // namespace vork
