#pragma once
// Element finders: for points in physical space, the local elements (from 0) that may contain
// them, with the element shapes enlarged by a relative padding. Every candidate is then tested
// by the reference-coordinate finder; an element left out is never tested.
#include <cstdint>

#include "adt/stack.hpp"
#include "mesh/point.hpp"

namespace vork {

class el_finder_t {
 public:
  virtual ~el_finder_t() = default;
  virtual void free() = 0;
  /// For points[3i .. 3i+2], i below n: clears `all_el_candidates`, then pushes the candidates
  /// of each point in turn; n_el_cands[i] is the count of point i.
  virtual void find_candidates_batch(const double* points, int32_t n,
                                     stack_i4_t& all_el_candidates, int32_t* n_el_cands) = 0;
  /// The candidates of one point (see each finder for clearing).
  virtual void find_candidates(const point_t& point, stack_i4_t& el_candidates) = 0;
};

}  // namespace vork
