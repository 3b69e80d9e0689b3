#pragma once
// The box of n^3 unit hexahedra on one rank for the benchmarks, elements added in
// lexicographic order, not finalized.
#include <cstdint>

#include "mesh/mesh.hpp"

namespace vork::bench {

inline void build_box(mesh_t& m, int32_t n) {
  m.init_nelv(3, n * n * n);
  auto id = [n](int32_t i, int32_t j, int32_t k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
  int32_t e = 0;
  for (int32_t ez = 0; ez < n; ++ez)
    for (int32_t ey = 0; ey < n; ++ey)
      for (int32_t ex = 0; ex < n; ++ex, ++e) {
        point_t p[8];
        for (int v = 0; v < 8; ++v) {
          const int32_t i = ex + (v & 1), j = ey + ((v >> 1) & 1), k = ez + ((v >> 2) & 1);
          p[v] = point_t(i, j, k, id(i, j, k));
        }
        m.add_hex(e, e + 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
      }
}

}  // namespace vork::bench
