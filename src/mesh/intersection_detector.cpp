#include "mesh/intersection_detector.hpp"

#include <vector>

#include "common/utils_error.hpp"
#include "global_interpolation/aabb.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"

namespace vork {

void intersect_detector_t::init(mesh_t& mesh, std::optional<double> padding) {
  free();
  msh = &mesh;
  const int32_t nelv = mesh.nelv;
  search_tree.init(nelv);
  // The tree is built from the vertex boxes of the elements, position e for local element e.
  std::vector<aabb_t> boxes(static_cast<std::size_t>(nelv > 0 ? nelv : 0));
  for (int32_t e = 0; e < nelv; ++e) {
    const auto* hex = dynamic_cast<const hex_t*>(mesh.elements[e].e.get());
    if (hex == nullptr) vork_error("Unsupported element type");
    boxes[e] = get_aabb(*hex);
  }
  search_tree.build_tree_aabb(boxes.data(), nelv, padding);
  if (search_tree.get_size() != nelv) vork_error("Error building the search tree.");
}

void intersect_detector_t::overlap(const point_t& p, stack_i4_t& overlaps) const {
  search_tree.query_overlaps(p, -1, overlaps);
}

}  // namespace vork
