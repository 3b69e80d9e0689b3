#include "multigrid/tamg_solver.hpp"

#include "math/math.hpp"

namespace vork {

void tamg_solver_t::init(const ax_t& ax_, space_t& Xh_, coef_t& coef_, mesh_t& msh_, gs_t& gs_,
                         int32_t levels, bc_list_t& blst_, int32_t max_iter_,
                         int32_t cheby_degree_) {
  free();
  ax = &ax_;
  Xh = &Xh_;
  coef = &coef_;
  msh = &msh_;
  gs_h = &gs_;
  blst = &blst_;
  nlvls = levels;
  max_iter = max_iter_;
  cheby_degree = cheby_degree_;
}

void tamg_solver_t::solve(double* z, const double* r, int32_t n) { copy(z, r, n); }

void tamg_solver_t::free() {
  ax = nullptr;
  Xh = nullptr;
  coef = nullptr;
  msh = nullptr;
  gs_h = nullptr;
  blst = nullptr;
  nlvls = 0;
  max_iter = 0;
  cheby_degree = 0;
}

}  // namespace vork
