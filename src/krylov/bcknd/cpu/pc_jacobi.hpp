#pragma once
// The point-Jacobi preconditioner of the CPU backend.
// (Its diagonal comes with the preconditioner module; until then it only keeps its operator
// data and stops when asked to act.)
#include <cstdint>

#include "krylov/precon.hpp"

namespace vork {

class coef_t;
class dofmap_t;
class gs_t;

class jacobi_t final : public pc_t {
 public:
  /// Refers to the operator data of the space.
  void init(coef_t& coef, dofmap_t& dof, gs_t& gs);
  void free();
  void update() override;
  void solve(double* z, const double* r, int32_t n) override;

  coef_t* coef = nullptr;
  dofmap_t* dof = nullptr;
  gs_t* gs_h = nullptr;
};

}  // namespace vork
