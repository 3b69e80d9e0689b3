#pragma once
// Triangle of the geometric-search surface meshes. gdim 2 describes the element; its points
// keep all three coordinates, so a triangle of a surface in space is an ordinary tri_t.
#include "mesh/element.hpp"

namespace vork {

class tri_t : public element_t {
public:
  static constexpr int face_nodes[3][2] = {{0, 2}, {1, 2}, {0, 1}};

  using element_t::init;
  /// gdim 2, three vertices referring to the given points (no copies).
  void init(int32_t id, point_t* p1, point_t* p2, point_t* p3);

  /// Length of the longest edge.
  double diameter() const override;
  /// Vertex sum times 0.3333333333333333, in all three coordinates.
  point_t centroid() const override;
  /// A tri_t or a type derived from it with the same vertices in the same positions.
  bool equal(const element_t& other) const override;
  using element_t::facet_id;
  using element_t::facet_order;
  /// The vertex that comes first by point ordering (not by id) first.
  void facet_id(tuple_i4_t& t, int i) const override;
  void facet_order(tuple_i4_t& t, int i) const override;
};

}  // namespace vork
