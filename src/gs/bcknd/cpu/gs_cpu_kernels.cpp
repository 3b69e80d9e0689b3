#include "gs/bcknd/cpu/gs_cpu_kernels.hpp"

namespace vork::gs_cpu {

#define VORK_GS_GATHER_KERNEL(name, op)                                                       \
  void name(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,               \
            const int32_t* points, const double* u, int32_t n, const int32_t* indices,        \
            int32_t run_count, const int32_t* run_len, const int32_t* run_off) {              \
    gs_gather_kernel<op>(values, count, tail_start, tail, points, u, n, indices, run_count,   \
                         run_len, run_off);                                                   \
  }
VORK_GS_GATHER_KERNEL(gs_gather_kernel_add, GS_OP_ADD)
VORK_GS_GATHER_KERNEL(gs_gather_kernel_mul, GS_OP_MUL)
VORK_GS_GATHER_KERNEL(gs_gather_kernel_min, GS_OP_MIN)
VORK_GS_GATHER_KERNEL(gs_gather_kernel_max, GS_OP_MAX)
#undef VORK_GS_GATHER_KERNEL

void gs_scatter_kernel(const double* values, int32_t count, const int32_t* points, double* u,
                       int32_t /*n*/, const int32_t* indices, int32_t run_count,
                       const int32_t* run_len, const int32_t* run_off) {
  for (int32_t r = 0; r < run_count; ++r) {
    const int32_t k = run_off[r];
    const int32_t len = run_len[r];
    const double w = values[points[k]];
    for (int32_t j = 0; j < len; ++j) u[indices[k + j]] = w;
  }
  const int32_t s = run_count > 0 ? run_off[run_count - 1] + run_len[run_count - 1] : 0;
  for (int32_t i = s; i < count; ++i) u[indices[i]] = values[points[i]];
}

}  // namespace vork::gs_cpu
