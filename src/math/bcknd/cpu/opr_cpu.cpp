#include "math/bcknd/cpu/opr_cpu.hpp"

#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

opr_kernel_hook_t opr_kernel_hook = nullptr;

opr_metrics_t opr_metrics_at(const coef_t& coef, int32_t e) {
  const int64_t off = static_cast<int64_t>(coef.Xh->lxyz) * e;
  return {coef.drdx.data() + off, coef.dsdx.data() + off, coef.dtdx.data() + off,
          coef.drdy.data() + off, coef.dsdy.data() + off, coef.dtdy.data() + off,
          coef.drdz.data() + off, coef.dsdz.data() + off, coef.dtdz.data() + off};
}

}  // namespace vork
