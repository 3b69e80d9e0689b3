/*
 * Names the elements that may contain a point by searching a tree of padded element boxes. init
 * has to run first: it computes one box from the points of each element and builds the tree over
 * them. The batch search then runs the single search point by point.
 */
#include "global_interpolation/aabb_el_finder.hpp"

#include <algorithm>

#include "global_interpolation/element_cells.hpp"
#include "sem/space.hpp"

namespace vork {

void aabb_el_finder_t::init(const double* x, const double* y, const double* z, int32_t nel,
                            const space_t& Xh, double pad) {
  padding = pad;
  elem_aabb.assign(static_cast<std::size_t>(std::max(nel, 0)), aabb_t{});
  search_tree.init(nel);
  const int64_t lxyz = static_cast<int64_t>(Xh.lx) * Xh.ly * Xh.lz;
  for (int32_t e = 0; e < nel; ++e) {
    const int64_t o = e * lxyz;
    elem_aabb[e] = element_points_box(x + o, y + o, z + o, lxyz);
  }
  search_tree.build_tree_aabb(elem_aabb.data(), nel, padding);
}

void aabb_el_finder_t::free() { elem_aabb.clear(); }

void aabb_el_finder_t::find_candidates(const point_t& point, stack_i4_t& el_candidates) {
  search_tree.query_overlaps(point, -1, el_candidates);
}

// Candidates are stored back to back in point order, so a point's first entry is the sum of the
// counts before it: with counts 2, 0, 3 point 2 starts at entry 2.
void aabb_el_finder_t::find_candidates_batch(const double* points, int32_t n,
                                             stack_i4_t& all_el_candidates,
                                             int32_t* n_el_cands) {
  all_el_candidates.clear();
  stack_i4_t work;
  work.init();
  for (int32_t i = 0; i < n; ++i) {
    point_t p;
    p.init_array(points + 3 * static_cast<int64_t>(i));
    work.clear();
    find_candidates(p, work);
    for (int32_t k = 0; k < work.size(); ++k) all_el_candidates.push(work.data()[k]);
    n_el_cands[i] = work.size();
  }
}

}  // namespace vork
