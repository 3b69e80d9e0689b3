#pragma once
// The vector-machine (SX) scalar residual: s_res = f - H s in whole-field loops, the values
// of the CPU residual, with h1 = lambda, h2 = (bd rhocp) / dt and the h2 term on left in the
// coefficients. No work fields. No factory of this build creates this type.
#include "scalar/scalar_residual.hpp"

namespace vork {

class scalar_residual_sx_t final : public scalar_residual_t {
 public:
  void compute(ax_t& ax, field_t& s, field_t& s_res, field_t& f, coef_t& coef, mesh_t& msh,
               space_t& Xh, field_t& lambda, double rhocp, double bd, double dt,
               int32_t n) const override;
};

}  // namespace vork
