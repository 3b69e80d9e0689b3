#include "math/bcknd/cpu/opr_cpu.hpp"

namespace vork {

opr_kernel_hook_t opr_kernel_hook = nullptr;

}  // namespace vork
