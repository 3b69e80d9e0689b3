#include "global_interpolation/element_cells.hpp"

namespace vork {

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
