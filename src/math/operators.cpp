#include "math/operators.hpp"

#include "common/utils_error.hpp"
#include "sem/coef.hpp"

namespace vork {

void rotate_cyc_r1(double*, double*, double*, int32_t, const coef_t& coef) {
  if (coef.cyclic) vork_error("Rotation of cyclic points is not available");
}

}  // namespace vork
