/*
 * Gathers and scatters point values in whole-list loops, using separate work buffers for the local
 * and the shared list. Set-up must size these buffers before either pass runs, and the counts
 * passed later must not exceed those sizes. Nothing carries over in a work buffer from one pass to
 * the next.
 */
#include "gs/bcknd/sx/gs_sx.hpp"

#include <cstddef>

namespace vork {

namespace gs_sx {

void gs_scatter_kernel(const double* values, int32_t count, const int32_t* points, double* u,
                       int32_t /*n*/, const int32_t* indices, int32_t /*run_count*/,
                       const int32_t* /*run_len*/, double* work) {
  // Splitting the copy keeps each loop to one indirect access. Values {10, 20} with points {0, 1,
  // 0} and indices {4, 2, 7} fill work with 10, 20, 10, which then go to u[4], u[2] and u[7].
  for (int32_t i = 0; i < count; ++i) work[i] = values[points[i]];
  for (int32_t i = 0; i < count; ++i) u[indices[i]] = work[i];
}

}  // namespace gs_sx

void gs_sx_t::gather(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
                     const int32_t* points, const double* u, int32_t n, const int32_t* indices,
                     int32_t run_count, const int32_t* run_len, const int32_t* /*run_off*/,
                     int32_t op, bool shared) {
  double* work = shared ? shared_work.data() : local_work.data();
  // Unknown codes leave values as they are.
  gs_with_op(op, [&](auto o) {
    // The operation arrives as a type whose value is a compile-time constant, so the kernel's
    // loops contain no test of op.
    gs_sx::gs_gather_kernel<o.value>(values, count, tail_start, tail, points, u, n, indices,
                                     run_count, run_len, work);
  });
}

void gs_sx_t::scatter(const double* values, int32_t count, const int32_t* points, double* u,
                      int32_t n, const int32_t* indices, int32_t run_count,
                      const int32_t* run_len, const int32_t* /*run_off*/, bool shared,
                      void* /*event*/) {
  double* work = shared ? shared_work.data() : local_work.data();
  gs_sx::gs_scatter_kernel(values, count, points, u, n, indices, run_count, run_len, work);
}

void gs_sx_t::init(int32_t local_count_in, int32_t shared_count_in, int32_t /*local_run_count*/,
                   int32_t /*shared_run_count*/) {
  // This has to precede the assignments below, as it resets both counts to 0.
  free();
  local_count = local_count_in;
  shared_count = shared_count_in;
  local_work.assign(static_cast<std::size_t>(local_count), 0.0);
  shared_work.assign(static_cast<std::size_t>(shared_count), 0.0);
}

void gs_sx_t::free() {
  std::vector<double>().swap(local_work);
  std::vector<double>().swap(shared_work);
  local_count = 0;
  shared_count = 0;
}

}  // namespace vork
