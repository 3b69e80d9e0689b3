#pragma once
// The CPU compute backend of gather-scatter: plain loops over runs, pairs and singles.
#include "gs/gs_bcknd.hpp"

namespace vork {

class gs_cpu_t final : public gs_bcknd_t {
public:
  /// Sum, product, minimum or maximum (op 1 to 4) of each point's entries; another op stops.
  void gather(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
              const int32_t* points, const double* u, int32_t n, const int32_t* indices,
              int32_t run_count, const int32_t* run_len, const int32_t* run_off, int32_t op,
              bool shared) override;
  /// The local list in one pass (gs_local_order_t); another op stops.
  bool combine_local(const gs_local_order_t& order, double* const* u, int32_t ncomp, int32_t n,
                     int32_t op) override;
  void free() override {}
  void scatter(const double* values, int32_t count, const int32_t* points, double* u, int32_t n,
               const int32_t* indices, int32_t run_count, const int32_t* run_len,
               const int32_t* run_off, bool shared, void* event) override;
  /// The kernels keep no state.
  void init(int32_t, int32_t, int32_t, int32_t) override {}
};

}  // namespace vork
