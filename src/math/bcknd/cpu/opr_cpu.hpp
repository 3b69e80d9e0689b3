#pragma once
// The CPU operator backend: the seam through which its kernel dispatchers report the member
// they call.
#include <cstdint>

namespace vork {

/// Operator families of the CPU backend's per-order kernels.
enum class opr_kernel { cdtp, conv1, dudxyz };

/// What a dispatcher is about to call: the family, the one-element or the element-range
/// path, the member's order (0 for the generic member) and the first result and operand
/// arrays as the kernel receives them.
struct opr_kernel_call {
  opr_kernel op;
  bool one_element;
  int32_t order;
  const double* result;
  const double* operand;
};

/// Test seam: when set, every dispatcher reports the kernel it calls before calling it.
/// Null in normal runs.
using opr_kernel_hook_t = void (*)(const opr_kernel_call& call);
extern opr_kernel_hook_t opr_kernel_hook;

/// Reports `call` through opr_kernel_hook when one is set.
inline void opr_report_kernel(const opr_kernel_call& call) {
  if (opr_kernel_hook) opr_kernel_hook(call);
}

/// Distance in values between two work arrays of n3 values on the stack: n3, padded when an
/// array would be a whole number of 4 KiB pages, so that one array's loads do not wait on
/// unrelated stores to the next (4K aliasing).
constexpr int64_t opr_work_stride(int64_t n3) { return n3 % 512 == 0 ? n3 + 8 : n3; }

}  // namespace vork
