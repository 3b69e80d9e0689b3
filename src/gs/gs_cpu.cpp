/*
 * Turns the run-time op into a template argument and hands the lists to the kernels, so their
 * loops are compiled per operation. gather and scatter work through a value buffer, while
 * combine_local updates the field arrays directly from the regrouped list.
 */
#include "gs/gs_cpu.hpp"

#include "common/utils_error.hpp"
#include "gs/bcknd/cpu/gs_cpu_kernels.hpp"
#include "gs/gs_maps.hpp"

namespace vork {

void gs_cpu_t::gather(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
                      const int32_t* points, const double* u, int32_t n, const int32_t* indices,
                      int32_t run_count, const int32_t* run_len, const int32_t* run_off, int32_t op,
                      bool /*shared*/) {
  const bool known = gs_with_op(op, [&](auto o) {
    gs_cpu::gs_gather_kernel<o.value>(values, count, tail_start, tail, points, u, n, indices,
                                      run_count, run_len, run_off);
  });
  if (!known) vork_error("Unknown operation in gs_gather_cpu");
}

bool gs_cpu_t::combine_local(const gs_local_order_t& order, double* const* u, int32_t ncomp,
                             int32_t /*n*/, int32_t op) {
  const int32_t segs = static_cast<int32_t>(order.seg_size.size());
  const int32_t entries = static_cast<int32_t>(order.entries.size());
  const bool known = gs_with_op(op, [&](auto o) {
    auto pass = [&]<int C>(double* const* x) {
      gs_cpu::gs_local_kernel<o.value, C>(x, order.entries.data(), order.seg_size.data(),
                                          order.seg_groups.data(), segs, entries);
    };
    // Three arrays share one walk over the entries; another count takes one walk per array, so
    // ncomp = 2 runs the kernel on u[0], then on u[1].
    if (ncomp == 3)
      pass.template operator()<3>(u);
    else
      for (int32_t c = 0; c < ncomp; ++c) pass.template operator()<1>(u + c);
  });
  if (!known) vork_error("Unknown operation in gs_gather_cpu");
  // True tells the caller that the points are already written back; a gather and scatter after it
  // would add the copies of a sum again.
  return true;
}

void gs_cpu_t::scatter(const double* values, int32_t count, const int32_t* points, double* u,
                       int32_t n, const int32_t* indices, int32_t run_count, const int32_t* run_len,
                       const int32_t* run_off, bool /*shared*/, void* /*event*/) {
  gs_cpu::gs_scatter_kernel(values, count, points, u, n, indices, run_count, run_len, run_off);
}

}  // namespace vork
