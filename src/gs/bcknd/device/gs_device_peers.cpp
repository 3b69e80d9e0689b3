/*
 * Turns per-peer stacks of point numbers into one flat list by buffer position and puts it on the
 * device. The layout has to run first, since its starts and total say where each peer's block goes
 * and how large the list is.
 */
#include "gs/bcknd/device/gs_device_peers.hpp"

#include "adt/htable.hpp"
#include "device/device.hpp"
#include "gs/gs_peer_blocks.hpp"

namespace vork::gs_device_peers {

int32_t layout(const std::vector<int32_t>& ranks, const std::vector<stack_i4_t>& point_stacks,
               std::vector<int32_t>& counts, std::vector<int32_t>& starts) {
  // Both vectors get their size here because block_layout fills them through bare pointers.
  counts.assign(ranks.size(), 0);
  starts.assign(ranks.size(), 0);
  return gs_peer::block_layout(ranks, point_stacks, counts.data(), starts.data());
}

point_list_t point_list(const std::vector<int32_t>& ranks,
                        const std::vector<stack_i4_t>& point_stacks,
                        const std::vector<int32_t>& starts, int32_t total, bool mark_repeats) {
  point_list_t list;
  list.points.assign(static_cast<size_t>(total), 0);
  list.repeated.assign(static_cast<size_t>(total), 0);
  // Point number -> the position where it first occurred.
  htable_i4_t<int32_t> first;
  if (mark_repeats) first.init(2 * total);
  for (size_t i = 0; i < ranks.size(); ++i) {
    // Stacks are indexed by rank, but starts by peer position i.
    const stack_i4_t& s = point_stacks[static_cast<size_t>(ranks[i])];
    const int32_t* items = s.data();
    for (int32_t j = 0; j < s.size(); ++j) {
      const int32_t k = starts[i] + j;
      const int32_t q = items[j];
      list.points[k] = q;
      if (!mark_repeats) continue;
      int32_t k0 = 0;
      // A nonzero result means q is new. Blocks {7, 9} and {9, 4} give points 7, 9, 9, 4: the
      // second 9 at k = 2 finds k0 = 1, so the flags become 0, 1, 1, 0. A third occurrence would
      // again find position 1.
      if (first.get(q, k0) != 0) {
        first.set(q, k);
      } else {
        list.repeated[k0] = 1;
        list.repeated[k] = 1;
      }
    }
  }
  first.free();
  return list;
}

void place_points(const std::vector<int32_t>& ranks, const std::vector<stack_i4_t>& point_stacks,
                  const std::vector<int32_t>& starts, int32_t total, bool mark_repeats,
                  void*& points_d, void*& repeated_d) {
  device_alloc(points_d, 4 * static_cast<int64_t>(total));
  device_alloc(repeated_d, 4 * static_cast<int64_t>(total));
  point_list_t list = point_list(ranks, point_stacks, starts, total, mark_repeats);
  // The copy has to finish before return, because list is destroyed there.
  device_memcpy(list.points.data(), points_d, total, HOST_TO_DEVICE, true);
  device_memcpy(list.repeated.data(), repeated_d, total, HOST_TO_DEVICE, true);
}

void release(std::initializer_list<void**> addresses) {
  for (void** d : addresses) {
    if (*d != nullptr) device_free(*d);
  }
}

}  // namespace vork::gs_device_peers
