#include "krylov/bcknd/cpu/pc_jacobi.hpp"

#include "common/utils_error.hpp"

namespace vork {

void jacobi_t::init(coef_t& c, dofmap_t& d, gs_t& g) {
  coef = &c;
  dof = &d;
  gs_h = &g;
}

void jacobi_t::free() {
  coef = nullptr;
  dof = nullptr;
  gs_h = nullptr;
}

void jacobi_t::update() { vork_error("The Jacobi preconditioner is not available in this build"); }

void jacobi_t::solve(double*, const double*, int32_t) {
  vork_error("The Jacobi preconditioner is not available in this build");
}

}  // namespace vork
