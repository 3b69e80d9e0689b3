#pragma once
// Element finder over a uniform grid of boxes: three divisions and one list per query.
#include <array>
#include <cstdint>
#include <vector>

#include "global_interpolation/el_finder.hpp"

namespace vork {

class space_t;

/// A uniform grid of n_boxes^3 boxes over the padded bounding box of all local points, each
/// box listing the elements that touch it, once each, in increasing order. The lists are
/// kept in one array (box b's elements at el_map_items[el_map_start[b] .. el_map_start[b+1]-1]).
class cartesian_el_finder_t : public el_finder_t {
 public:
  std::vector<int64_t> el_map_start;  // n_boxes^3 + 1 offsets; empty when not initialised
  std::vector<int32_t> el_map_items;
  int32_t n_boxes = 0;
  int32_t nel = 0;
  double max_x = 0, min_x = 0, max_y = 0, min_y = 0, max_z = 0, min_z = 0;
  double x_res = 0, y_res = 0, z_res = 0;
  double padding = 0.0;

  /// Stops with "Cartesian el finder, n_boxes is too large or negative" outside 1 .. 1000.
  /// Without elements the grid stays empty and no point gets candidates.
  void init(const double* x, const double* y, const double* z, int32_t nel, const space_t& Xh,
            int32_t n_boxes, double padding);
  void free() override;
  void find_candidates_batch(const double* points, int32_t n, stack_i4_t& all_el_candidates,
                             int32_t* n_el_cands) override;
  /// Clears the stack, then pushes the elements of the point's box.
  void find_candidates(const point_t& point, stack_i4_t& el_candidates) override;

  /// Box index (from 0) of a coordinate per direction: trunc((c - min) / res), -1 taken as 0
  /// and n_boxes as n_boxes - 1. Outside 0 .. n_boxes-1 (also for NaN or huge coordinates)
  /// it is -1 below and n_boxes above.
  std::array<int32_t, 3> compute_xyz_idxs(double x, double y, double z) const;
  /// a + n_boxes*b + n_boxes^2*c of compute_xyz_idxs.
  int64_t compute_idx(double x, double y, double z) const;
  /// Number of elements listed in box (a, b, c) and a pointer to them.
  int64_t box_size(int64_t box) const { return el_map_start[box + 1] - el_map_start[box]; }
  const int32_t* box_items(int64_t box) const { return el_map_items.data() + el_map_start[box]; }

 private:
  int32_t index_of(double c, double lo, double res) const;
  bool valid(const std::array<int32_t, 3>& q) const;
  int64_t linear(const std::array<int32_t, 3>& q) const;
};

}  // namespace vork
