/*
 * Implements the four-vertex element by passing its vertex pairs and dimension to the shared
 * helpers of element_t.
 */
#include "mesh/quad.hpp"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace vork {

void quad_t::init(int32_t id, point_t* p1, point_t* p2, point_t* p3, point_t* p4) {
  init_points(id, 2, {p1, p2, p3, p4});
}

double quad_t::diameter() const {
  // The larger squared diagonal is picked first, so one root suffices: a 3 by 4 rectangle gives
  // 25, hence 5.
  return std::sqrt(std::max(dist2(0, 3, 2), dist2(1, 2, 2)));
}

point_t quad_t::centroid() const { return vertex_mean(gdim_, 0.25); }

bool quad_t::equal(const element_t& other) const {
  return typeid(other) == typeid(quad_t) && same_vertices(other);
}

void quad_t::facet_id(tuple_i4_t& t, int i) const {
  id_pair_sorted(face_nodes[i][0], face_nodes[i][1], t.x[0], t.x[1]);
}

void quad_t::facet_order(tuple_i4_t& t, int i) const {
  ids_in_order(t.x, face_nodes[i], 2);
}

}  // namespace vork
