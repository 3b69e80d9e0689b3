#pragma once
// What a rank of a mesh shares with other ranks (points, edges, facets and the element facets
// on rank boundaries) and the global numbers of its local facets and edges. Filled by the
// connectivity across ranks and the global numbering; read by the mesh's shared-entity queries.
// Local ids, element indices and facet numbers count from 0; global ids keep their values.
#include <cstdint>
#include <vector>

#include "adt/stack.hpp"
#include "adt/uset.hpp"

namespace vork {

class distdata_t {
public:
  /// (local element index, facet number) of every element facet whose neighbour is on another rank.
  stack_i4t2_t shared_el_facet;
  /// Local facet ids of facets shared with another rank (in 2-D the shared edges).
  uset_i4_t shared_facet;
  /// Local edge ids of edges shared with another rank (3-D).
  uset_i4_t shared_edge;
  /// Local point ids of points shared with another rank.
  uset_i4_t shared_point;
  /// Global facet id by local facet id; sized by its filler, one entry per local facet.
  std::vector<int32_t> local_to_global_facet;
  /// Global edge id by local edge id; sized by its filler, one entry per local edge.
  std::vector<int32_t> local_to_global_edge;

  distdata_t() = default;
  distdata_t(const distdata_t&) = delete;
  distdata_t& operator=(const distdata_t&) = delete;
  ~distdata_t() { free(); }

  /// Frees, then sets up the stack and the three sets with their default capacities.
  void init();
  /// Releases the stack, the sets and both arrays; safe when never initialised.
  void free();
  void set_shared_point(int32_t pnt);
  void set_shared_edge(int32_t edge);
  void set_shared_facet(int32_t facet);
  /// Pushes (element, facet); every push is kept, in order.
  void set_shared_el_facet(int32_t element, int32_t facet);
  /// Stores the global id of a local facet; a local id outside the array stops with
  /// "Invalid local facet id".
  void set_local_to_global_facet(int32_t local, int32_t global);
  /// As above for edges: "Invalid local edge id".
  void set_local_to_global_edge(int32_t local, int32_t global);
};

}  // namespace vork
