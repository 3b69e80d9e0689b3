/*
 * Finds the ranks that may own a point, using boxes exchanged once in init. Each rank builds a
 * tree over its own elements, agrees with the others on a box count k, takes k boxes from the tree
 * and gathers those of all ranks into one search tree. Since every rank supplies exactly k boxes
 * in rank order, dividing a box number by k gives its owner. The single search does this division,
 * and the batch search builds on it, drops repeated ranks and groups the points by rank.
 */
#include "global_interpolation/aabb_pe_finder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "adt/tuple.hpp"
#include "comm/comm.hpp"
#include "common/format.hpp"
#include "global_interpolation/element_cells.hpp"
#include "sem/space.hpp"

namespace vork {

int32_t aabb_pe_local_boxes(int32_t nelv, int32_t ranks) {
  // With 100 elements on 8 ranks, min(512, 100) = 100 is rounded up to 128. Above 4096 ranks the
  // integer division gives 0 and the result is 1.
  const int32_t k = std::min(4096 / ranks, nelv);
  if (k <= 0) return 1;  // ln 0 is -inf: the power of two would be 0, raised to 1
  const double e = std::ceil(std::log(static_cast<double>(k)) / 0.6931471805599453);
  const int32_t p = std::abs(e) > 31 ? 0 : static_cast<int32_t>(std::ldexp(1.0, static_cast<int>(e)));
  return std::max(p, 1);
}

void aabb_pe_finder_t::init(const double* x, const double* y, const double* z, int32_t nelv,
                            const space_t& Xh, MPI_Comm c, double pad) {
  free();
  comm = c;
  padding = pad;
  MPI_Comm_rank(comm, &pe_rank);
  MPI_Comm_size(comm, &pe_size);
  const int64_t m = static_cast<int64_t>(Xh.lx) * Xh.ly * Xh.lz;

  aabb_tree_t local;
  local.init(nelv);
  std::vector<aabb_t> local_aabb(static_cast<std::size_t>(std::max(nelv, 0)));
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t o = e * m;
    local_aabb[e] = element_points_box(x + o, y + o, z + o, m);
    local.insert_object(local_aabb[e], e);
  }

  int32_t k = aabb_pe_local_boxes(nelv, pe_size);
  // MPI_Allgather below needs the same count from every rank, hence the minimum: local values 128,
  // 64 and 1 give 1, raised to 2. The result is still a power of two, which the width == k test in
  // the walk relies on.
  MPI_Allreduce(MPI_IN_PLACE, &k, 1, MPI_INT32_T, MPI_MIN, comm);
  k = std::max(k, 2);
  n_boxes_per_pe = k;
  n_glob_boxes = k * pe_size;
  if (vork::pe_rank == 0) {
    std::printf("%d %d\n", n_boxes_per_pe, n_glob_boxes);
    std::fflush(stdout);
  }

  std::vector<double> rank_xyz_max(3 * static_cast<std::size_t>(n_glob_boxes));
  std::vector<double> rank_xyz_min(3 * static_cast<std::size_t>(n_glob_boxes));
  std::vector<double> min_xyz(3 * static_cast<std::size_t>(k)), max_xyz(min_xyz.size());
  int32_t s = 0;
  std::array<double, 3> filler{2.220446049250313e-16, 2.220446049250313e-16,
                               2.220446049250313e-16};
  if (nelv > 0) {
    // Nodes at the depth with 2^level = k, or leaves above it; right children first.
    stack_i4t2_t walk;
    walk.init();
    walk.push(tuple_i4_t(local.get_root_index(), 0));
    while (!walk.is_empty()) {
      const tuple_i4_t t = walk.pop();
      const aabb_node_t& nd = local.node(t.x[0]);
      const int32_t width = 1 << t.x[1];
      // A leaf above the target depth stands for its whole missing subtree. A binary tree
      // therefore yields at most k nodes here, and s stays within the arrays of k boxes.
      if (width == k || nd.is_leaf()) {
        for (int d = 0; d < 3; ++d) {
          min_xyz[3 * s + d] = nd.box.get_min()[d];
          max_xyz[3 * s + d] = nd.box.get_max()[d];
        }
        ++s;
      } else if (width < k) {
        if (nd.left_index != -1) walk.push(tuple_i4_t(nd.left_index, t.x[1] + 1));
        if (nd.right_index != -1) walk.push(tuple_i4_t(nd.right_index, t.x[1] + 1));
      }
    }
    // Unused slots repeat the rank's first point, a box of zero size that claims no space outside
    // the rank's own elements. A rank without elements keeps the initial filler for all its k
    // boxes.
    filler = {x[0], y[0], z[0]};
  }
  for (; s < k; ++s) {
    for (int d = 0; d < 3; ++d) min_xyz[3 * s + d] = max_xyz[3 * s + d] = filler[d];
  }
  // Rank q's boxes land at positions q * k to q * k + k - 1, the layout that find_candidates
  // depends on.
  MPI_Allgather(max_xyz.data(), 3 * k, MPI_DOUBLE, rank_xyz_max.data(), 3 * k, MPI_DOUBLE, comm);
  MPI_Allgather(min_xyz.data(), 3 * k, MPI_DOUBLE, rank_xyz_min.data(), 3 * k, MPI_DOUBLE, comm);
  MPI_Barrier(comm);

  pe_aabb.assign(static_cast<std::size_t>(n_glob_boxes), aabb_t{});
  for (int32_t i = 0; i < n_glob_boxes; ++i) {
    pe_aabb[i].init({rank_xyz_min[3 * i], rank_xyz_min[3 * i + 1], rank_xyz_min[3 * i + 2]},
                    {rank_xyz_max[3 * i], rank_xyz_max[3 * i + 1], rank_xyz_max[3 * i + 2]});
  }
  search_tree.build_tree_aabb(pe_aabb.data(), n_glob_boxes, padding);
}

void aabb_pe_finder_t::find_candidates(const point_t& point, stack_i4_t& pe_candidates) {
  const int32_t first = pe_candidates.size();
  search_tree.query_overlaps(point, -1, pe_candidates);
  // Only the entries added by this query are box numbers; earlier ones must not be divided. With 4
  // boxes per rank, box 9 becomes rank 2.
  for (int32_t i = first; i < pe_candidates.size(); ++i) {
    pe_candidates.data()[i] /= n_boxes_per_pe;
  }
}

// Both output arrays need pe_size entries, one per rank. The stacks receive point indices, whereas
// find_candidates delivers ranks.
void aabb_pe_finder_t::find_candidates_batch(const double* points, int32_t n_points,
                                             stack_i4_t* pe_candidates,
                                             int32_t* n_pe_candidates) {
  for (int32_t q = 0; q < pe_size; ++q) {
    pe_candidates[q].clear();
    n_pe_candidates[q] = 0;
  }
  std::vector<int32_t> last(static_cast<std::size_t>(pe_size), -1);  // point that last named q
  stack_i4_t work;
  work.init();
  for (int32_t i = 0; i < n_points; ++i) {
    point_t p;
    p.init_array(points + 3 * static_cast<int64_t>(i));
    work.clear();
    find_candidates(p, work);
    for (int32_t k = 0; k < work.size(); ++k) {
      const int32_t q = work.data()[k];
      // Several boxes of one rank may contain the same point: with 4 boxes per rank, boxes 8 and 9
      // both name rank 2, and the second is skipped. As i only grows, `last` needs no reset
      // between points.
      if (last[q] == i) continue;
      last[q] = i;
      ++n_pe_candidates[q];
      pe_candidates[q].push(i);
    }
    if (work.is_empty() && !quiet) {
      std::printf("Point %s %s %s found to be outside domain, try increasing the padding to find "
                  "rank candidates.\n",
                  fmt_general17(p.x[0]).c_str(), fmt_general17(p.x[1]).c_str(),
                  fmt_general17(p.x[2]).c_str());
    }
  }
  std::fflush(stdout);
}

}  // namespace vork
