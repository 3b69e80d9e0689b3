#pragma once
// The abstract full-stress Helmholtz operator: it couples the three velocity components
// through the symmetric velocity gradient, so it has no single-field form.
#include "math/ax.hpp"

namespace vork {

class ax_helm_full_t : public ax_t {
 public:
  /// Stops the run: the coupled operator cannot act on one field. Touches no argument.
  [[noreturn]] void compute(double* w, const double* u, const coef_t& coef, const mesh_t& msh,
                            const space_t& Xh) const override;
};

}  // namespace vork
