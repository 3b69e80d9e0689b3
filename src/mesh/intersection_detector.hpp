#pragma once
// The local elements whose bounding boxes contain a point, found through a bounding-volume
// tree over the boxes of the rank's hexahedra (optionally padded). Boxes are closed; the
// rank's own elements only, no communication. The tree is built once per init: after the
// mesh moves, init again.
#include <cstdint>
#include <optional>

#include "adt/stack.hpp"
#include "mesh/aabb_tree.hpp"
#include "mesh/point.hpp"

namespace vork {

class mesh_t;

class intersect_detector_t {
 public:
  /// free(), then builds the tree over every local element of msh; each box's sides move
  /// outwards by padding times its diagonal (none: 0). An element other than a hexahedron
  /// stops with "Unsupported element type".
  void init(mesh_t& msh, std::optional<double> padding = std::nullopt);
  /// Pushes onto `overlaps` (not cleared) the local number (from 0) of every element whose
  /// box contains p, in the order of the tree walk.
  void overlap(const point_t& p, stack_i4_t& overlaps) const;
  /// Lets go of the mesh; the tree keeps its storage until the next init or destruction.
  void free() { msh = nullptr; }

  mesh_t* msh = nullptr;  // not owned
  aabb_tree_t search_tree;
};

}  // namespace vork
