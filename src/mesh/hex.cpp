#include "mesh/hex.hpp"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace vork {

void hex_t::init(int32_t id, point_t* p1, point_t* p2, point_t* p3, point_t* p4, point_t* p5,
                 point_t* p6, point_t* p7, point_t* p8) {
  init_points(id, 3, {p1, p2, p3, p4, p5, p6, p7, p8});
}

double hex_t::diameter() const {
  const double d1 = dist2(0, 7), d2 = dist2(1, 6), d3 = dist2(3, 4), d4 = dist2(2, 5);
  return std::sqrt(std::max(std::max(d1, d2), std::max(d3, d4)));
}

point_t hex_t::centroid() const { return vertex_mean(gdim_, 0.125); }

bool hex_t::equal(const element_t& other) const {
  return typeid(other) == typeid(hex_t) && same_vertices(other);
}

void hex_t::facet_order(tuple4_i4_t& t, int i) const {
  ids_in_order(t.x, face_nodes[i], 4);
}

void hex_t::facet_id(tuple4_i4_t& t, int i) const {
  hex_t::facet_order(t, i);
  exchange_sort(t.x, 4);
}

void hex_t::edge_id(tuple_i4_t& t, int i) const {
  id_pair_sorted(edge_nodes[i][0], edge_nodes[i][1], t.x[0], t.x[1]);
}

}  // namespace vork
