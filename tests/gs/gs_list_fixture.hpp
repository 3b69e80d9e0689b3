/*
 * Holds a point list as plain arrays and hands them, with counts taken from the array sizes, to
 * whichever backend a test supplies, so gather and scatter work on the same list.
 */
#pragma once
// Hand-made point lists for the compute backend tests.
#include <cstdint>
#include <vector>

#include "gs/gs_bcknd.hpp"

namespace vork::test {

// Entry i pairs points[i] with field index indices[i], so these two need equal lengths, as do
// run_len and run_off; the counts read only one of each pair.
struct gs_list_t {
  std::vector<int32_t> points, indices, run_len, run_off;
  int32_t tail_start = 0;
  gs_tail_t tail = gs_tail_t::pairs;
  int32_t count() const { return static_cast<int32_t>(points.size()); }
  int32_t run_count() const { return static_cast<int32_t>(run_len.size()); }

  void gather(gs_bcknd_t& b, double* values, const std::vector<double>& u, int32_t op,
              bool shared = false) const {
    b.gather(values, count(), tail_start, tail, points.data(), u.data(),
             static_cast<int32_t>(u.size()), indices.data(), run_count(), run_len.data(),
             run_off.data(), op, shared);
  }
  void scatter(gs_bcknd_t& b, const double* values, std::vector<double>& u,
               bool shared = false) const {
    b.scatter(values, count(), points.data(), u.data(), static_cast<int32_t>(u.size()),
              indices.data(), run_count(), run_len.data(), run_off.data(), shared, nullptr);
  }
};

/// One point held by entries 0, 1, 2 (field indices 0, 1, 2) as a single run, no tail.
inline gs_list_t gs_run_of_three() {
  gs_list_t l;
  l.points = {0, 0, 0};
  l.indices = {0, 1, 2};
  l.run_len = {3};
  l.run_off = {0};
  // Equals count(), 3, so no entry is left for the tail after the run at offset 0.
  l.tail_start = 3;
  return l;
}

}  // namespace vork::test
