/*
 * Makes the single-field call of the full-stress operator end in an error, since each result
 * component needs all three velocity components; callers go through compute_vector instead.
 */
#include "math/ax_helm_full.hpp"

#include "common/utils_error.hpp"

namespace vork {

void ax_helm_full_t::compute(double*, const double*, const coef_t&, const mesh_t&,
                             const space_t&) const {
  vork_error(
      "The full Helmholtz operators cannot be applied to a single field. This error is "
      "common when turbulence modelling or variable material properties are on, but a "
      "velocity solver not supporting a coupled solve is selected. Fixed by setting the "
      "solver type to e.g. coupled_cg.");
}

}  // namespace vork
