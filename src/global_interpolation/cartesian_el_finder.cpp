/*
 * Finds candidate elements by looking up the box of a uniform grid, n_boxes per axis, in which a
 * point falls. init sets the padded bounds, notes which boxes the padded cells of each element
 * reach, and packs the result into two arrays: the elements of box b are the entries of
 * el_map_items from el_map_start[b] up to el_map_start[b + 1]. The searches use the same index
 * functions as init, so points and elements are binned by the same rounding.
 */
#include "global_interpolation/cartesian_el_finder.hpp"

#include <algorithm>
#include <cmath>

#include "common/utils_error.hpp"
#include "global_interpolation/element_cells.hpp"
#include "sem/space.hpp"

namespace vork {

// An empty el_map_start also makes valid refuse every point until init has filled the grid again.
void cartesian_el_finder_t::free() {
  el_map_start.clear();
  el_map_start.shrink_to_fit();
  el_map_items.clear();
  el_map_items.shrink_to_fit();
}

int32_t cartesian_el_finder_t::index_of(double c, double lo, double res) const {
  const double v = (c - lo) / res;
  // Truncation toward zero maps (-2, -1] to -1, taken as box 0, and [n, n + 1) to n, taken
  // as the last box; the range is tested in double so that no cast overflows (NaN fails).
  if (!(v > -2.0)) return -1;
  // The two sides need different results: in init a cell reaching past the grid is cut at the last
  // box, while one wholly beyond it gives an empty loop; valid refuses both. With 10 boxes of
  // width 0.5 from 0, c = 5.2 gives 10.4 and box 9, c = -0.8 gives -1.6 and box 0, and c = 5.6
  // gives 11.2 and the refused index 10.
  if (!(v < n_boxes + 1.0)) return n_boxes;
  int32_t q = static_cast<int32_t>(v);
  if (q == -1) q = 0;
  if (q == n_boxes) q = n_boxes - 1;
  return q;
}

std::array<int32_t, 3> cartesian_el_finder_t::compute_xyz_idxs(double x, double y,
                                                               double z) const {
  return {index_of(x, min_x, x_res), index_of(y, min_y, y_res), index_of(z, min_z, z_res)};
}

bool cartesian_el_finder_t::valid(const std::array<int32_t, 3>& q) const {
  for (const int32_t v : q) {
    if (v < 0 || v >= n_boxes) return false;
  }
  // Needed for a grid without elements, where n_boxes is set but there is no table to read.
  return !el_map_start.empty();
}

// The x index runs fastest: with 10 boxes per axis, (3, 2, 1) becomes 3 + 20 + 100 = 123.
int64_t cartesian_el_finder_t::linear(const std::array<int32_t, 3>& q) const {
  const auto n = static_cast<int64_t>(n_boxes);
  return q[0] + n * q[1] + n * n * q[2];
}

// No range test is made, so the number identifies a box only for points inside the grid: with 10
// boxes per axis, (10, 0, 0) would share number 10 with (0, 1, 0).
int64_t cartesian_el_finder_t::compute_idx(double x, double y, double z) const {
  return linear(compute_xyz_idxs(x, y, z));
}

void cartesian_el_finder_t::init(const double* x, const double* y, const double* z,
                                 int32_t n_el, const space_t& Xh, int32_t nb, double pad) {
  free();
  if (nb < 1 || nb > 1000) vork_error("Cartesian el finder, n_boxes is too large or negative");
  padding = pad;
  nel = n_el;
  n_boxes = nb;
  const int32_t lx = Xh.lx, ly = Xh.ly, lz = Xh.lz;
  const int64_t lxyz = static_cast<int64_t>(lx) * ly * lz;
  const int64_t npts = lxyz * std::max(nel, 0);
  if (npts == 0) {  // no elements: an empty grid, no candidates for any point
    max_x = min_x = max_y = min_y = max_z = min_z = 0.0;
    x_res = y_res = z_res = 0.0;
    return;
  }
  // Widens the range about its midpoint by the relative padding: [0, 10] with padding 0.1 has
  // midpoint 5 and becomes [-0.5, 10.5].
  auto bounds = [&](const double* c, double& hi, double& lo) {
    hi = *std::max_element(c, c + npts);
    lo = *std::min_element(c, c + npts);
    const double m = (hi + lo) / 2.0;
    hi = (hi - m) * (1.0 + padding) + m;
    lo = (lo - m) * (1.0 + padding) + m;
  };
  bounds(x, max_x, min_x);
  bounds(y, max_y, min_y);
  bounds(z, max_z, min_z);
  x_res = (max_x - min_x) / n_boxes;
  y_res = (max_y - min_y) / n_boxes;
  z_res = (max_z - min_z) / n_boxes;

  // (box, element) pairs element by element, each box once per element; a counting sort by
  // box then keeps the elements of every box in increasing order.
  std::vector<std::pair<int64_t, int32_t>> pairs;
  std::vector<int64_t> boxes;
  std::vector<double> work;
  for (int32_t e = 0; e < nel; ++e) {
    const int64_t o = e * lxyz;
    boxes.clear();
    for_each_padded_cell(x + o, y + o, z + o, lx, ly, lz, padding, work,
                         [&](const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
                           const auto a = compute_xyz_idxs(lo[0], lo[1], lo[2]);
                           const auto b = compute_xyz_idxs(hi[0], hi[1], hi[2]);
                           // Takes every box between the indices of the cell's two corners, as the
                           // cell may reach each of them, after clamping to the grid.
                           for (int32_t ia = std::max(a[0], 0); ia <= std::min(b[0], n_boxes - 1); ++ia)
                             for (int32_t ib = std::max(a[1], 0); ib <= std::min(b[1], n_boxes - 1); ++ib)
                               for (int32_t ic = std::max(a[2], 0); ic <= std::min(b[2], n_boxes - 1); ++ic)
                                 boxes.push_back(linear({ia, ib, ic}));
                         });
    // Neighbouring cells of one element reach the same boxes; without this step the element would
    // be listed several times in a box.
    std::sort(boxes.begin(), boxes.end());
    boxes.erase(std::unique(boxes.begin(), boxes.end()), boxes.end());
    for (const int64_t b : boxes) pairs.emplace_back(b, e);
  }

  const int64_t nbox = static_cast<int64_t>(n_boxes) * n_boxes * n_boxes;
  el_map_start.assign(static_cast<std::size_t>(nbox + 1), 0);
  // Counts go one place to the right so that the running sum turns them into start positions.
  // Counts 2, 0, 1 are stored as 0, 2, 0, 1 and become 0, 2, 2, 3: box 1 is empty and box 2 owns
  // entry 2.
  for (const auto& pr : pairs) ++el_map_start[pr.first + 1];
  for (int64_t b = 0; b < nbox; ++b) el_map_start[b + 1] += el_map_start[b];
  el_map_items.resize(pairs.size());
  // The write positions advance in a copy, because el_map_start must keep the starts for the
  // searches.
  std::vector<int64_t> fill(el_map_start.begin(), el_map_start.end() - 1);
  for (const auto& pr : pairs) el_map_items[fill[pr.first]++] = pr.second;
}

// Clears the stack first, so earlier contents are lost; a point outside the grid leaves it empty.
void cartesian_el_finder_t::find_candidates(const point_t& point, stack_i4_t& el_candidates) {
  el_candidates.clear();
  const auto q = compute_xyz_idxs(point.x[0], point.x[1], point.x[2]);
  if (!valid(q)) return;
  const int64_t b = linear(q);
  for (int64_t k = 0; k < box_size(b); ++k) el_candidates.push(box_items(b)[k]);
}

void cartesian_el_finder_t::find_candidates_batch(const double* points, int32_t n,
                                                  stack_i4_t& all_el_candidates,
                                                  int32_t* n_el_cands) {
  all_el_candidates.clear();
  for (int32_t i = 0; i < n; ++i) {
    const double* p = points + 3 * static_cast<int64_t>(i);
    // Set before the range test so that a point outside the grid still gets a count. The counts
    // are what splits the joined list by point.
    n_el_cands[i] = 0;
    const auto q = compute_xyz_idxs(p[0], p[1], p[2]);
    if (!valid(q)) continue;
    const int64_t b = linear(q);
    const int64_t cnt = box_size(b);
    for (int64_t k = 0; k < cnt; ++k) all_el_candidates.push(box_items(b)[k]);
    n_el_cands[i] = static_cast<int32_t>(cnt);
  }
}

}  // namespace vork
