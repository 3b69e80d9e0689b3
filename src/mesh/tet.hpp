#pragma once
// Tetrahedron of the geometric-search meshes (not of the spectral-element mesh).
#include "mesh/element.hpp"

namespace vork {

class tet_t : public element_t {
public:
  static constexpr int face_nodes[4][3] = {{0, 2, 3}, {1, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  static constexpr int edge_nodes[6][2] = {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {0, 3}, {1, 3}};

  using element_t::init;
  /// gdim 3, four vertices referring to the given points (no copies).
  void init(int32_t id, point_t* p1, point_t* p2, point_t* p3, point_t* p4);

  /// Length of the longest edge.
  double diameter() const override;
  point_t centroid() const override;
  /// Only another tet_t with the same vertices in the same positions.
  bool equal(const element_t& other) const override;
  using element_t::edge_id;
  using element_t::facet_id;
  using element_t::facet_order;
  void facet_id(tuple3_i4_t& t, int i) const override;
  void facet_order(tuple3_i4_t& t, int i) const override;
  void edge_id(tuple_i4_t& t, int i) const override;
};

}  // namespace vork
