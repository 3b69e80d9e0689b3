#pragma once
// Rank finder over boxes: every rank describes its elements by a fixed number of boxes (the
// nodes of its element-box tree at one depth), all ranks gather all boxes and build one tree
// over them, padded. A point's candidates are the owners of the boxes that contain it; a
// search needs no messages.
#include <mpi.h>

#include <cstdint>
#include <vector>

#include "global_interpolation/aabb.hpp"
#include "global_interpolation/pe_finder.hpp"
#include "mesh/aabb_tree.hpp"

namespace vork {

class space_t;

/// Boxes a rank would contribute before the ranks agree: min(4096 / ranks, nelv) rounded up
/// to a power of two, at least 1.
int32_t aabb_pe_local_boxes(int32_t nelv, int32_t ranks);

class aabb_pe_finder_t : public pe_finder_t {
 public:
  int32_t pe_size = 0;
  int32_t pe_rank = 0;
  MPI_Comm comm = MPI_COMM_NULL;
  double padding = 0.0;
  std::vector<aabb_t> pe_aabb;  // gathered rank boxes, unpadded; box v is rank v / n_boxes_per_pe's
  aabb_tree_t search_tree;      // over the padded boxes; leaf object index = position in pe_aabb
  int32_t n_boxes_per_pe = 0;
  int32_t n_glob_boxes = 0;

  /// Collective over `c`: one all-reduce, two all-gathers and a barrier.
  void init(const double* x, const double* y, const double* z, int32_t nelv, const space_t& Xh,
            MPI_Comm c, double padding);
  /// Local. Each candidate rank once per point; a point in no box writes a line and gets none.
  void find_candidates_batch(const double* points, int32_t n_points, stack_i4_t* pe_candidates,
                             int32_t* n_pe_candidates) override;
  /// Pushes the owner of every padded box containing the point: once per box.
  void find_candidates(const point_t& point, stack_i4_t& pe_candidates) override;
  /// Releases the rank boxes.
  void free() override { pe_aabb.clear(); }
};

}  // namespace vork
