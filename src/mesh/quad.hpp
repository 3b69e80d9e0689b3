#pragma once
// Quadrilateral of a two-dimensional mesh. Vertex v (from 0) sits at (r, s) with v = r + 2s.
// Its facets are its edges.
#include "mesh/element.hpp"

namespace vork {

class quad_t : public element_t {
public:
  /// Vertices of each facet: r = 0, r = 1, s = 0, s = 1.
  static constexpr int face_nodes[4][2] = {{0, 2}, {1, 3}, {0, 1}, {2, 3}};

  using element_t::init;
  /// gdim 2, four vertices referring to the given points (no copies).
  void init(int32_t id, point_t* p1, point_t* p2, point_t* p3, point_t* p4);

  /// Longer diagonal (0-3, 1-2) measured in x and y only.
  double diameter() const override;
  /// Mean of x and y; z is 0 whatever the vertices hold.
  point_t centroid() const override;
  /// Only another quad_t with the same vertices in the same positions.
  bool equal(const element_t& other) const override;
  using element_t::facet_id;
  using element_t::facet_order;
  /// Smaller id first, or in table order.
  void facet_id(tuple_i4_t& t, int i) const override;
  void facet_order(tuple_i4_t& t, int i) const override;
};

}  // namespace vork
