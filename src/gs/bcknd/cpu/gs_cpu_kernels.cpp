/*
 * Copies each point's value back to all its field entries, runs first, then the remaining entries
 * singly.
 */
#include "gs/bcknd/cpu/gs_cpu_kernels.hpp"

namespace vork::gs_cpu {

void gs_scatter_kernel(const double* values, int32_t count, const int32_t* points, double* u,
                       int32_t /*n*/, const int32_t* indices, int32_t run_count,
                       const int32_t* run_len, const int32_t* run_off) {
  for (int32_t r = 0; r < run_count; ++r) {
    const int32_t k = run_off[r];
    const int32_t len = run_len[r];
    const double w = values[points[k]];
    for (int32_t j = 0; j < len; ++j) u[indices[k + j]] = w;
  }
  // With run_off {0, 3} and run_len {3, 2}, s is 5, so the one-by-one pass starts at entry 5.
  const int32_t s = run_count > 0 ? run_off[run_count - 1] + run_len[run_count - 1] : 0;
  for (int32_t i = s; i < count; ++i) u[indices[i]] = values[points[i]];
}

}  // namespace vork::gs_cpu
