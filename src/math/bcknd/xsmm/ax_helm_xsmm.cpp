/*
 * Defines the operator's product as a no-op that reads nothing.
 */
#include "math/bcknd/xsmm/ax_helm_xsmm.hpp"

namespace vork {

void ax_helm_xsmm_t::compute(double*, const double*, const coef_t&, const mesh_t&,
                             const space_t&) const {}

}  // namespace vork
