#pragma once
// Element finder over a bounding-volume tree of one box per local element.
#include <cstdint>
#include <vector>

#include "global_interpolation/aabb.hpp"
#include "global_interpolation/el_finder.hpp"
#include "mesh/aabb_tree.hpp"

namespace vork {

class space_t;

/// One box per element in a bounding-volume tree; leaf object index = element number.
class aabb_el_finder_t : public el_finder_t {
 public:
  double padding = 0.0;
  std::vector<aabb_t> elem_aabb;  // unpadded box of each element
  aabb_tree_t search_tree;        // over the boxes padded by padding * their diameter

  /// Boxes of the nel elements whose lx*ly*lz points are in x, y, z (element after element).
  void init(const double* x, const double* y, const double* z, int32_t nel, const space_t& Xh,
            double padding);
  void free() override;
  void find_candidates_batch(const double* points, int32_t n, stack_i4_t& all_el_candidates,
                             int32_t* n_el_cands) override;
  /// Appends, without clearing, the elements whose padded box contains the point.
  void find_candidates(const point_t& point, stack_i4_t& el_candidates) override;
};

}  // namespace vork
