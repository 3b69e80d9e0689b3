/*
 * Applies the scalar operator to each component in turn; au is written before v and w are read, so
 * they must not overlap.
 */
#include "math/ax_helm.hpp"

namespace vork {

void ax_helm_t::compute_vector(double* au, double* av, double* aw, const double* u,
                               const double* v, const double* w, const coef_t& coef,
                               const mesh_t& msh, const space_t& Xh) const {
  compute(au, u, coef, msh, Xh);
  compute(av, v, coef, msh, Xh);
  compute(aw, w, coef, msh, Xh);
}

}  // namespace vork
