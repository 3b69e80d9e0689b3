#pragma once
// The fuzz targets' and seeds' one box: 2 x 2 x 2 unit cubes whose six sides are the labeled
// zones 1 x-, 2 x+, 3 y-, 4 y+, 5 z-, 6 z+; finalized.
#include "mesh/mesh.hpp"

namespace vork::fuzz {

inline void box_mesh(mesh_t& m) {
  m.init_nelv(3, 8);
  auto pt = [](int i, int j, int k) { return point_t(i, j, k, 1 + i + 3 * j + 9 * k); };
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        const int e = i + 2 * (j + 2 * k);
        m.add_hex(e, e + 1, pt(i, j, k), pt(i + 1, j, k), pt(i, j + 1, k), pt(i + 1, j + 1, k),
                  pt(i, j, k + 1), pt(i + 1, j, k + 1), pt(i, j + 1, k + 1),
                  pt(i + 1, j + 1, k + 1));
        const int c[3] = {i, j, k};
        for (int d = 0; d < 3; ++d) {
          if (c[d] == 0) m.mark_labeled_facet(2 * d, e, 2 * d + 1);
          if (c[d] == 1) m.mark_labeled_facet(2 * d + 1, e, 2 * d + 2);
        }
      }
  m.finalize();
}

}  // namespace vork::fuzz
