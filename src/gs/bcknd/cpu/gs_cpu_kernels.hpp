#pragma once
// CPU gather and scatter kernels over a point list (layout in gs/gs_bcknd.hpp). The gather is
// one template over the operation code (gs_gather_kernel<GS_OP_ADD> ... <GS_OP_MAX>); the
// kernels allocate nothing.
#include <cassert>
#include <cstdint>

#include "gs/gs_ops.hpp"

namespace vork::gs_cpu {

/// The tail of a gather, common to every compute backend: singles are copied, pairs
/// combined as u[first] (+) u[second].
template <int32_t OP>
inline void gs_gather_tail(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
                           const int32_t* points, const double* u, const int32_t* indices) {
  if (tail == gs_tail_t::singles) {
    for (int32_t i = tail_start; i < count; ++i) values[points[i]] = u[indices[i]];
  } else {
    assert((count - tail_start) % 2 == 0 && "a tail of pairs has an even length");
    for (int32_t i = tail_start; i + 1 < count; i += 2) {
      values[points[i]] = gs_combine<OP>(u[indices[i]], u[indices[i + 1]]);
    }
  }
}

/// Each run is combined in entry order as acc = u[entry] (+) acc, starting from its first
/// entry, and stored at the run's point; then the tail.
template <int32_t OP>
inline void gs_gather_kernel(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
                             const int32_t* points, const double* u, int32_t /*n*/,
                             const int32_t* indices, int32_t run_count, const int32_t* run_len,
                             const int32_t* run_off) {
  for (int32_t r = 0; r < run_count; ++r) {
    const int32_t k = run_off[r];
    const int32_t len = run_len[r];
    double acc = u[indices[k]];
    for (int32_t j = 1; j < len; ++j) acc = gs_combine<OP>(u[indices[k + j]], acc);
    values[points[k]] = acc;
  }
  gs_gather_tail<OP>(values, count, tail_start, tail, points, u, indices);
}

/// Runs read their point's value once and write it to every entry; the entries after the
/// last run (from 0 when there are none) are written one by one, pairs and singles alike.
void gs_scatter_kernel(const double* values, int32_t count, const int32_t* points, double* u,
                       int32_t n, const int32_t* indices, int32_t run_count,
                       const int32_t* run_len, const int32_t* run_off);

}  // namespace vork::gs_cpu
