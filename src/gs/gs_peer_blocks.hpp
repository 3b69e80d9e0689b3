#pragma once
// The per-peer value blocks that the MPI exchanges of gather-scatter send and receive, shared
// by the point-to-point and the neighbourhood backend so that both pack and combine alike.
//
// Peer i's block starts at ncomp*starts[i] and holds ncomp*counts[i] values, component after
// component: value j of component c at ncomp*starts[i] + c*counts[i] + j. The exchange
// buffer u holds component c of shared point k at u[c*n + k].
#include <cstdint>
#include <vector>

#include "adt/stack.hpp"
#include "gs/gs_ops.hpp"

namespace vork::gs_peer {

/// counts[i] = number of points listed for ranks[i], starts[i] = the points before it;
/// returns the total.
inline int32_t block_layout(const std::vector<int32_t>& ranks,
                            const std::vector<stack_i4_t>& points, int32_t* counts,
                            int32_t* starts) {
  int32_t total = 0;
  for (size_t i = 0; i < ranks.size(); ++i) {
    counts[i] = points[static_cast<size_t>(ranks[i])].size();
    starts[i] = total;
    total += counts[i];
  }
  return total;
}

/// Sizes the value buffers for s values out and r in, with one and with three components,
/// each at least one value so that a rank without peers still hands MPI valid buffers.
inline void size_value_buffers(int32_t s, int32_t r, std::vector<double>& send_values,
                               std::vector<double>& recv_values,
                               std::vector<double>& send_values3,
                               std::vector<double>& recv_values3) {
  auto at_least_one = [](int32_t k) { return static_cast<size_t>(k > 0 ? k : 1); };
  send_values.assign(at_least_one(s), 0.0);
  recv_values.assign(at_least_one(r), 0.0);
  send_values3.assign(at_least_one(3 * s), 0.0);
  recv_values3.assign(at_least_one(3 * r), 0.0);
}

/// Copies the listed points of u, component by component, into one peer's block.
inline void pack(double* block, const double* u, int32_t n, int32_t ncomp, const int32_t* list,
                 int32_t count) {
  for (int32_t c = 0; c < ncomp; ++c) {
    const double* uc = u + static_cast<int64_t>(c) * n;
    double* bc = block + static_cast<int64_t>(c) * count;
    for (int32_t j = 0; j < count; ++j) bc[j] = uc[list[j]];
  }
}

/// Combines one received block into the listed points of u: u = w (+) v with w the value
/// held and v the value received (so a minimum or maximum with a NaN on either side keeps v).
/// False, touching nothing, for an op outside 1 to 4.
inline bool combine(double* u, int32_t n, int32_t ncomp, const double* block,
                    const int32_t* list, int32_t count, int32_t op) {
  return gs_with_op(op, [&](auto o) {
    for (int32_t c = 0; c < ncomp; ++c) {
      double* uc = u + static_cast<int64_t>(c) * n;
      const double* bc = block + static_cast<int64_t>(c) * count;
      for (int32_t j = 0; j < count; ++j) uc[list[j]] = gs_combine<o.value>(uc[list[j]], bc[j]);
    }
  });
}

}  // namespace vork::gs_peer
