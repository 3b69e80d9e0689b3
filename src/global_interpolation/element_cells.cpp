#include "global_interpolation/element_cells.hpp"

#include <algorithm>

namespace vork {

aabb_t element_points_box(const double* x, const double* y, const double* z, int64_t m) {
  std::array<double, 3> lo{x[0], y[0], z[0]}, hi = lo;
  for (int64_t i = 0; i < m; ++i) {
    lo = {std::min(lo[0], x[i]), std::min(lo[1], y[i]), std::min(lo[2], z[i])};
    hi = {std::max(hi[0], x[i]), std::max(hi[1], y[i]), std::max(hi[2], z[i])};
  }
  aabb_t box;
  box.init(lo, hi);
  return box;
}

double element_reference_point(const double* p, int32_t lx, int32_t ly) {
  const int32_t h = lx / 2;
  if (h < 1) return p[0];
  auto at = [&](int32_t i, int32_t j, int32_t k) {
    return p[i + lx * (j + static_cast<int64_t>(ly) * k)];
  };
  if (lx % 2 == 0) return at(h - 1, h - 1, h - 1);
  double s = 0.0;
  for (int32_t k = h - 1; k <= h; ++k)
    for (int32_t j = h - 1; j <= h; ++j)
      for (int32_t i = h - 1; i <= h; ++i) s += at(i, j, k);
  return s / 8.0;
}

}  // namespace vork
