#include "mesh/tri.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vork {

void tri_t::init(int32_t id, point_t* p1, point_t* p2, point_t* p3) {
  init_points(id, 2, {p1, p2, p3});
}

double tri_t::diameter() const {
  const double d1 = dist2(0, 1), d2 = dist2(1, 2), d3 = dist2(2, 0);
  return std::sqrt(std::max(std::max(d1, d2), d3));
}

// The double nearest 1/3, multiplied (never a division by 3).
point_t tri_t::centroid() const { return vertex_mean(3, 0.3333333333333333); }

bool tri_t::equal(const element_t& other) const {
  return dynamic_cast<const tri_t*>(&other) != nullptr && same_vertices(other);
}

void tri_t::facet_id(tuple_i4_t& t, int i) const {
  const point_t* pa = point(face_nodes[i][0]);
  const point_t* pb = point(face_nodes[i][1]);
  if (!pa->lt(*pb)) std::swap(pa, pb);
  t.x[0] = pa->id();
  t.x[1] = pb->id();
}

void tri_t::facet_order(tuple_i4_t& t, int i) const {
  ids_in_order(t.x, face_nodes[i], 2);
}

}  // namespace vork
