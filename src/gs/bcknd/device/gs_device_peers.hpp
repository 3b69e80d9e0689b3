#pragma once
// What the device exchanges of gather-scatter share about one direction (send or receive):
// the per-peer layout of the record's buffers, the byte extent of each peer's message and
// the list of point numbers by buffer position with its repeat marks.
//
// Peer i's points are the items of the point stack of ranks[i], in stack order; they fill
// buffer positions starts[i] .. starts[i] + counts[i] - 1. In a receive record a point
// listed at more than one position is marked as a repeat at every one of them, so that an
// unpacking kernel knows which positions combine into the same value.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "adt/stack.hpp"

namespace vork::gs_device_peers {

/// counts[i] and starts[i] of every peer position (both sized to ranks); returns the total.
int32_t layout(const std::vector<int32_t>& ranks, const std::vector<stack_i4_t>& point_stacks,
               std::vector<int32_t>& counts, std::vector<int32_t>& starts);

/// A peer's message: ncomp values per point, as byte offset into the record's buffer and
/// byte count.
struct message_t {
  int32_t offset;
  int32_t bytes;
};
inline message_t message(const std::vector<int32_t>& counts, const std::vector<int32_t>& starts,
                         size_t i, int32_t ncomp = 1) {
  return {8 * ncomp * starts[i], 8 * ncomp * counts[i]};
}

/// The point number of every buffer position and, per position, 1 when it is marked as a
/// repeat (only with mark_repeats), else 0.
struct point_list_t {
  std::vector<int32_t> points;
  std::vector<int32_t> repeated;
};
point_list_t point_list(const std::vector<int32_t>& ranks,
                        const std::vector<stack_i4_t>& point_stacks,
                        const std::vector<int32_t>& starts, int32_t total, bool mark_repeats);

/// Obtains points_d and repeated_d (total 4-byte entries each) and fills them, waiting,
/// with the point list of the direction.
void place_points(const std::vector<int32_t>& ranks, const std::vector<stack_i4_t>& point_stacks,
                  const std::vector<int32_t>& starts, int32_t total, bool mark_repeats,
                  void*& points_d, void*& repeated_d);

/// device_free of every address that is set.
void release(std::initializer_list<void**> addresses);

}  // namespace vork::gs_device_peers
