#pragma once
// The Helmholtz operator of the small-matrix backend. Its product needs the library, which is
// not part of this build: compute leaves the result as it was, and the inherited
// compute_vector (three computes) likewise. The operator factory never creates one.
#include "math/ax_helm.hpp"

namespace vork {

class ax_helm_xsmm_t : public ax_helm_t {
 public:
  /// Returns at once; w keeps its content.
  void compute(double* w, const double* u, const coef_t& coef, const mesh_t& msh,
               const space_t& Xh) const override;
};

}  // namespace vork
