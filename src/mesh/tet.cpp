#include "mesh/tet.hpp"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace vork {

void tet_t::init(int32_t id, point_t* p1, point_t* p2, point_t* p3, point_t* p4) {
  init_points(id, 3, {p1, p2, p3, p4});
}

double tet_t::diameter() const {
  double d = dist2(1, 2);
  for (const auto& e : {std::pair{0, 2}, {0, 1}, {0, 3}, {1, 3}, {2, 3}}) {
    d = std::max(d, dist2(e.first, e.second));
  }
  return std::sqrt(d);
}

point_t tet_t::centroid() const { return vertex_mean(gdim_, 0.25); }

bool tet_t::equal(const element_t& other) const {
  return typeid(other) == typeid(tet_t) && same_vertices(other);
}

void tet_t::facet_order(tuple3_i4_t& t, int i) const {
  ids_in_order(t.x, face_nodes[i], 3);
}

void tet_t::facet_id(tuple3_i4_t& t, int i) const {
  tet_t::facet_order(t, i);
  exchange_sort(t.x, 3);
}

void tet_t::edge_id(tuple_i4_t& t, int i) const {
  id_pair_sorted(edge_nodes[i][0], edge_nodes[i][1], t.x[0], t.x[1]);
}

}  // namespace vork
