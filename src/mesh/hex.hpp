#pragma once
// Hexahedron of a three-dimensional mesh. Vertices follow the reference corners
// lexicographically: vertex v (from 0) sits at (r, s, t) with v = r + 2s + 4t. The facet and
// edge tables below fix the facet and edge numbering of the whole system.
#include "mesh/element.hpp"

namespace vork {

class hex_t : public element_t {
public:
  /// Vertices of each facet, listed cyclically around it: r = 0, r = 1, s = 0, s = 1, t = 0, t = 1.
  static constexpr int face_nodes[6][4] = {{0, 4, 6, 2}, {1, 5, 7, 3}, {0, 1, 5, 4},
                                           {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  /// Vertices of each edge: four along r, four along s, four along t.
  static constexpr int edge_nodes[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                            {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

  using element_t::init;
  /// gdim 3, eight vertices referring to the given points (no copies).
  void init(int32_t id, point_t* p1, point_t* p2, point_t* p3, point_t* p4, point_t* p5,
            point_t* p6, point_t* p7, point_t* p8);

  /// Length of the longest space diagonal (0-7, 1-6, 3-4, 2-5).
  double diameter() const override;
  point_t centroid() const override;
  /// Only another hex_t with the same vertices in the same positions.
  bool equal(const element_t& other) const override;
  using element_t::edge_id;
  using element_t::facet_id;
  using element_t::facet_order;
  /// The facet's key. A facet whose smallest vertex id repeats joins vertices to their own
  /// periodic images (one element layer in a periodic direction within its plane): facets of
  /// one element in different planes would share that key, so it names the plane instead of
  /// the repeated id: x[0] = -(1 + the axis along which the facet's normal is largest).
  void facet_id(tuple4_i4_t& t, int i) const override;
  void facet_order(tuple4_i4_t& t, int i) const override;
  /// The edge's key; an edge from a vertex to its own periodic image (one element layer in
  /// its direction) is (-(1 + edge_axis(i)), id): the periodic directions of such a vertex are
  /// told apart by the axes of their translations.
  void edge_id(tuple_i4_t& t, int i) const override;
  /// The axis (0, 1, 2) along which edge i runs farthest.
  int edge_axis(int i) const;
};

}  // namespace vork
