#pragma once
// Rank finders: for a batch of points, the ranks whose elements may contain each point, so
// that only those ranks run the element finders and the Newton search.
#include <cstdint>

#include "adt/stack.hpp"
#include "mesh/point.hpp"

namespace vork {

class pe_finder_t {
 public:
  virtual ~pe_finder_t() = default;
  /// No per-point lines for points without a candidate rank (set by a quiet search).
  bool quiet = false;
  /// For points[3i .. 3i+2], i below n_points: pe_candidates[q] (one stack per rank of the
  /// finder's communicator, cleared first) receives the positions i (from 0) of the points for
  /// which rank q is a candidate, each once, and n_pe_candidates[q] their number.
  virtual void find_candidates_batch(const double* points, int32_t n_points,
                                     stack_i4_t* pe_candidates, int32_t* n_pe_candidates) = 0;
  /// Pushes the candidate ranks of one point.
  virtual void find_candidates(const point_t& point, stack_i4_t& pe_candidates) = 0;
  virtual void free() = 0;
};

}  // namespace vork
