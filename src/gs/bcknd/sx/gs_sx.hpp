#pragma once
// The vector-machine compute backend of gather-scatter. No loop walks the runs: every pass
// is one loop over a whole list with indirect addressing, through a work buffer the backend
// owns (one per list, sized in init). Results equal the CPU kernels' for finite values; a
// sum of zeros may differ in the sign of the zero.
#include <cstdint>
#include <vector>

#include "gs/bcknd/cpu/gs_cpu_kernels.hpp"
#include "gs/gs_bcknd.hpp"

namespace vork {

class gs_sx_t final : public gs_bcknd_t {
public:
  ~gs_sx_t() override { free(); }

  /// Operation codes 1 to 4; any other code leaves `values` as it is.
  void gather(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
              const int32_t* points, const double* u, int32_t n, const int32_t* indices,
              int32_t run_count, const int32_t* run_len, const int32_t* run_off, int32_t op,
              bool shared) override;
  /// Releases the work buffers; both counts become 0.
  void free() override;
  void scatter(const double* values, int32_t count, const int32_t* points, double* u, int32_t n,
               const int32_t* indices, int32_t run_count, const int32_t* run_len,
               const int32_t* run_off, bool shared, void* event) override;
  /// Releases what it held, then sizes the two work buffers; the run counts are not used.
  void init(int32_t local_count, int32_t shared_count, int32_t local_run_count,
            int32_t shared_run_count) override;

  std::vector<double> local_work;
  std::vector<double> shared_work;
  int32_t local_count = 0;
  int32_t shared_count = 0;
};

namespace gs_sx {

/// Largest finite double: the start value of the minimum (negated: of the maximum).
inline constexpr double gs_sx_huge = 1.7976931348623157e308;

/// Start value of each operation: its identity, with the largest finite doubles in place of
/// the infinities.
template <int32_t OP>
constexpr double gs_sx_start() {
  if constexpr (OP == GS_OP_ADD) return 0.0;
  if constexpr (OP == GS_OP_MUL) return 1.0;
  if constexpr (OP == GS_OP_MIN) return gs_sx_huge;
  return -gs_sx_huge;
}

// Kernels of the vector-machine backend; `work` holds at least `count` values. run_count and
// run_len are passed and never read.

/// Every slot of values starts at the start value; the head is an indexed gather into work
/// and an indexed combine, values = values (+) work, in entry order; the tail as on the CPU.
template <int32_t OP>
void gs_gather_kernel(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
                      const int32_t* points, const double* u, int32_t /*n*/,
                      const int32_t* indices, int32_t /*run_count*/, const int32_t* /*run_len*/,
                      double* work) {
  for (int32_t i = 0; i < count; ++i) values[i] = gs_sx_start<OP>();
  for (int32_t i = 0; i < tail_start; ++i) work[i] = u[indices[i]];
  for (int32_t i = 0; i < tail_start; ++i) {
    values[points[i]] = gs_combine<OP>(values[points[i]], work[i]);
  }
  gs_cpu::gs_gather_tail<OP>(values, count, tail_start, tail, points, u, indices);
}

void gs_scatter_kernel(const double* values, int32_t count, const int32_t* points, double* u,
                       int32_t n, const int32_t* indices, int32_t run_count,
                       const int32_t* run_len, double* work);

}  // namespace gs_sx
}  // namespace vork
