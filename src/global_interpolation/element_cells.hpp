#pragma once
// The padded sub-cells of an element's point lattice, shared by the grid finders: the element's
// points are scaled about its reference point by (1 + padding), and each cell between eight
// neighbouring points gives the box of its corners.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "global_interpolation/aabb.hpp"

namespace vork {

/// The box of the m points starting at x, y, z (smallest and largest coordinates).
aabb_t element_points_box(const double* x, const double* y, const double* z, int64_t m);

/// The reference point of one coordinate of an element's lx*ly*lz points: with h = lx / 2,
/// for odd lx the mean of the eight points with indices h-1 and h (from 0) in every direction,
/// for even lx the point (h-1, h-1, h-1); both sit off the middle of the lattice.
double element_reference_point(const double* p, int32_t lx, int32_t ly);

/// Calls cell(lo, hi) with the corner box of every sub-cell (i, j, k) of the element whose
/// points start at x, y, z, scaled by (1 + padding) about the reference point; i outermost.
/// `work` holds the scaled points between calls.
template <class F>
void for_each_padded_cell(const double* x, const double* y, const double* z, int32_t lx,
                          int32_t ly, int32_t lz, double padding, std::vector<double>& work,
                          F&& cell) {
  const int64_t n = static_cast<int64_t>(lx) * ly * lz;
  work.resize(static_cast<std::size_t>(3 * n));
  const double* src[3] = {x, y, z};
  for (int d = 0; d < 3; ++d) {
    const double c = element_reference_point(src[d], lx, ly);
    for (int64_t p = 0; p < n; ++p) work[d * n + p] = (src[d][p] - c) * (1.0 + padding) + c;
  }
  auto at = [&](int32_t i, int32_t j, int32_t k) { return i + lx * (j + static_cast<int64_t>(ly) * k); };
  for (int32_t i = 0; i + 1 < lx; ++i)
    for (int32_t j = 0; j + 1 < ly; ++j)
      for (int32_t k = 0; k + 1 < lz; ++k) {
        std::array<double, 3> lo{}, hi{};
        const int64_t first = at(i, j, k);
        for (int d = 0; d < 3; ++d) lo[d] = hi[d] = work[d * n + first];
        for (int a = 0; a < 2; ++a)
          for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c) {
              const int64_t p = at(i + a, j + b, k + c);
              for (int d = 0; d < 3; ++d) {
                lo[d] = std::min(lo[d], work[d * n + p]);
                hi[d] = std::max(hi[d], work[d * n + p]);
              }
            }
        cell(lo, hi);
      }
}

}  // namespace vork
