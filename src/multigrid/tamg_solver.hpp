#pragma once
// The tree algebraic multigrid solver as far as the hybrid Schwarz multigrid needs it: set-up
// arguments recorded, a solve that copies the residual into the solution, a release. The
// hierarchy, its smoothers and its cycles belong to the multigrid module that replaces this
// file.
#include <cstdint>

namespace vork {

class ax_t;
class bc_list_t;
class coef_t;
class gs_t;
class mesh_t;
class space_t;

class tamg_solver_t {
 public:
  tamg_solver_t() = default;
  tamg_solver_t(const tamg_solver_t&) = delete;
  tamg_solver_t& operator=(const tamg_solver_t&) = delete;
  ~tamg_solver_t() { free(); }

  /// Keeps the operator, level data, the number of levels, max_iter cycles per solve and the
  /// smoothers' Chebyshev degree.
  void init(const ax_t& ax, space_t& Xh, coef_t& coef, mesh_t& msh, gs_t& gs_h, int32_t levels,
            bc_list_t& blst, int32_t max_iter, int32_t cheby_degree);
  /// z = r over n values.
  void solve(double* z, const double* r, int32_t n);
  /// Drops what init kept; safe when never initialised.
  void free();

  const ax_t* ax = nullptr;  // not owned
  space_t* Xh = nullptr;
  coef_t* coef = nullptr;
  mesh_t* msh = nullptr;
  gs_t* gs_h = nullptr;
  bc_list_t* blst = nullptr;
  int32_t nlvls = 0;
  int32_t max_iter = 0;
  int32_t cheby_degree = 0;
};

}  // namespace vork
