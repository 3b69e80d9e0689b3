#pragma once
// CPU gather and scatter kernels over a point list (layout in gs/gs_bcknd.hpp). The gather is
// one template over the operation code (gs_gather_kernel<GS_OP_ADD> ... <GS_OP_MAX>); the
// kernels allocate nothing.
#include <algorithm>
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

/// How many groups ahead the local pass asks for its values: far enough that the memory
/// requests of the groups in between cover the latency of the outer caches and memory.
inline constexpr int32_t gs_local_lookahead = 128;

/// Groups of S entries (S > 0 fixed, 0: s at run time) from p on, in each of C arrays u[c]:
/// a group's values are combined as acc = u[first], acc = u[next] (+) acc, ..., then acc is
/// written to every entry; the arrays one after the other within each group, so that the
/// indices are read once for all of them. The values of the group gs_local_lookahead places
/// ahead are prefetched (for writing) while it lies before `end`.
template <int32_t OP, int S, int C>
inline const int32_t* gs_local_groups(double* const* u, const int32_t* __restrict p,
                                      int32_t groups, int32_t s_rt, const int32_t* end) {
  const int32_t s = S > 0 ? S : s_rt;
  constexpr int32_t D = gs_local_lookahead;
  auto group = [&](const int32_t* q) {
    for (int c = 0; c < C; ++c) {
      double* const x = u[c];
      double acc = x[q[0]];
      for (int32_t j = 1; j < s; ++j) acc = gs_combine<OP>(x[q[j]], acc);
      for (int32_t j = 0; j < s; ++j) x[q[j]] = acc;
    }
  };
  // The groups whose lookahead lies inside the list, then the rest without it.
  const int64_t room = (end - p) / s - D;
  const int32_t ahead = static_cast<int32_t>(std::clamp<int64_t>(room, 0, groups));
  for (int32_t g = 0; g < ahead; ++g, p += s) {
    for (int c = 0; c < C; ++c)
      for (int32_t j = 0; j < s; ++j) __builtin_prefetch(u[c] + p[j + D * s], 1, 3);
    group(p);
  }
  for (int32_t g = ahead; g < groups; ++g, p += s) group(p);
  return p;
}

/// The local list's pass over its regrouped form (gs_local_order_t) for C arrays: every point
/// combined and written back at once, segment by segment.
template <int32_t OP, int C>
inline void gs_local_kernel(double* const* u, const int32_t* entries, const int32_t* seg_size,
                            const int32_t* seg_groups, int32_t seg_count, int32_t n_entries) {
  const int32_t* p = entries;
  const int32_t* end = entries + n_entries;
  for (int32_t k = 0; k < seg_count; ++k) {
    switch (seg_size[k]) {
      case 2:
        p = gs_local_groups<OP, 2, C>(u, p, seg_groups[k], 2, end);
        break;
      case 4:
        p = gs_local_groups<OP, 4, C>(u, p, seg_groups[k], 4, end);
        break;
      case 8:
        p = gs_local_groups<OP, 8, C>(u, p, seg_groups[k], 8, end);
        break;
      default:
        p = gs_local_groups<OP, 0, C>(u, p, seg_groups[k], seg_size[k], end);
    }
  }
}

/// Runs read their point's value once and write it to every entry; the entries after the
/// last run (from 0 when there are none) are written one by one, pairs and singles alike.
void gs_scatter_kernel(const double* values, int32_t count, const int32_t* points, double* u,
                       int32_t n, const int32_t* indices, int32_t run_count, const int32_t* run_len,
                       const int32_t* run_off);

}  // namespace vork::gs_cpu
