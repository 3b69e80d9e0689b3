/*
 * Computes size, centre and the facet and edge keys of a hexahedron from its eight vertex
 * references. Keys are vertex ids in ascending order, so neighbours that list a shared facet
 * differently still agree on it. Where periodicity makes ids repeat, geometry supplies a negative
 * first entry instead.
 */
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
  // Opposite corners have numbers that sum to 7. Squares are compared, so a single root is enough.
  const double d1 = dist2(0, 7), d2 = dist2(1, 6), d3 = dist2(3, 4), d4 = dist2(2, 5);
  return std::sqrt(std::max(std::max(d1, d2), std::max(d3, d4)));
}

point_t hex_t::centroid() const { return vertex_mean(gdim_, 0.125); }

bool hex_t::equal(const element_t& other) const {
  return typeid(other) == typeid(hex_t) && same_vertices(other);
}

namespace {

// The axis along which v is largest in magnitude (the first of equals).
int longest_axis(const double v[3]) {
  int a = 0;
  for (int d = 1; d < 3; ++d)
    if (std::abs(v[d]) > std::abs(v[a])) a = d;
  return a;
}

}  // namespace

int hex_t::edge_axis(int i) const {
  const point_t& p = *point(edge_nodes[i][0]);
  const point_t& q = *point(edge_nodes[i][1]);
  const double v[3] = {q.x[0] - p.x[0], q.x[1] - p.x[1], q.x[2] - p.x[2]};
  return longest_axis(v);
}

void hex_t::facet_order(tuple4_i4_t& t, int i) const {
  ids_in_order(t.x, face_nodes[i], 4);
}

void hex_t::facet_id(tuple4_i4_t& t, int i) const {
  hex_t::facet_order(t, i);
  exchange_sort(t.x, 4);
  // After sorting, a repeated smallest id sits in the first two places. Ids {5, 9, 9, 5} become
  // {5, 5, 9, 9}; with the normal mainly along axis 2 the key is {-3, 5, 9, 9}.
  if (t.x[0] != t.x[1]) return;
  // The normal from the cross product of the diagonals, c0 -> c2 and c1 -> c3.
  const int* c = face_nodes[i];
  double d1[3], d2[3];
  for (int k = 0; k < 3; ++k) {
    d1[k] = point(c[2])->x[k] - point(c[0])->x[k];
    d2[k] = point(c[3])->x[k] - point(c[1])->x[k];
  }
  const double n[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2],
                       d1[0] * d2[1] - d1[1] * d2[0]};
  t.x[0] = -(1 + longest_axis(n));
}

void hex_t::edge_id(tuple_i4_t& t, int i) const {
  id_pair_sorted(edge_nodes[i][0], edge_nodes[i][1], t.x[0], t.x[1]);
  // An edge along axis 1 with id 12 at both ends gets (-2, 12).
  if (t.x[0] == t.x[1]) t.x[0] = -(1 + edge_axis(i));
}

}  // namespace vork
