#pragma once
// The box of n^3 unit hexahedra for the benchmarks: this rank's block of the linear
// distribution, elements in lexicographic order, not finalized. Optionally the interior
// vertices are moved (so every point array differs) and the six sides labeled 1..6
// (x-, x+, y-, y+, z-, z+).
#include <cstdint>

#include "comm/comm.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"

namespace vork::bench {

struct box_options {
  double deform = 0.0;       // amplitude of the interior vertex shift
  bool label_sides = false;  // mark the six sides as labeled zones 1..6
};

inline void build_box(mesh_t& m, int32_t n, box_options opt = {}) {
  const linear_dist_t dist(n * n * n, pe_rank, pe_size, vork_comm);
  m.init_nelv(3, dist.ip());
  auto id = [n](int32_t i, int32_t j, int32_t k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
  for (int32_t l = 0; l < dist.ip(); ++l) {
    const int32_t g = dist.start() + l;
    const int32_t c[3] = {g % n, (g / n) % n, g / (n * n)};
    point_t p[8];
    for (int v = 0; v < 8; ++v) {
      const int32_t i = c[0] + (v & 1), j = c[1] + ((v >> 1) & 1), k = c[2] + ((v >> 2) & 1);
      const bool inner = i > 0 && i < n && j > 0 && j < n && k > 0 && k < n;
      const double d = inner ? opt.deform * ((i + 2 * j + 3 * k) % 5 - 2) / 2.0 : 0.0;
      p[v] = point_t(i + d, j - d, k + 0.5 * d, id(i, j, k));
    }
    m.add_hex(l, g + 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    if (opt.label_sides)
      for (int d = 0; d < 3; ++d) {
        if (c[d] == 0) m.mark_labeled_facet(2 * d, l, 2 * d + 1);
        if (c[d] == n - 1) m.mark_labeled_facet(2 * d + 1, l, 2 * d + 2);
      }
  }
}

}  // namespace vork::bench
