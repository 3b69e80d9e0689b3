#pragma once
// The abstract Helmholtz operator acting on each field by itself: h1-weighted stiffness plus,
// when the coefficient set's ifh2 is true, the h2-weighted mass term.
#include "math/ax.hpp"

namespace vork {

class ax_helm_t : public ax_t {
 public:
  /// Three calls of this object's own compute: au from u, then av from v, then aw from w.
  void compute_vector(double* au, double* av, double* aw, const double* u, const double* v,
                      const double* w, const coef_t& coef, const mesh_t& msh,
                      const space_t& Xh) const override;
};

}  // namespace vork
