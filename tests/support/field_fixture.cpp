#include "support/field_fixture.hpp"

namespace vork::test {

void make_mesh(mesh_t& msh, int32_t nelv, int32_t gdim) {
  msh.init_nelv(gdim, nelv);
  // Element l of this rank is the unit cell [g, g + 1] of a row along x, g its global index.
  const int32_t row = msh.glb_nelv + 1;  // lattice points along x
  for (int32_t l = 0; l < nelv; ++l) {
    const int32_t g = msh.offset_el + l;
    point_t p[8];
    for (int v = 0; v < 8; ++v) {
      const int32_t i = g + (v & 1), j = (v >> 1) & 1, k = (v >> 2) & 1;
      p[v] = point_t(i, j, k, 1 + i + row * (j + 2 * k));
    }
    if (gdim == 3) {
      msh.add_hex(l, g + 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    } else {
      msh.add_quad(l, g + 1, p[0], p[1], p[2], p[3]);
    }
  }
  msh.finalize();
}

space_t make_space(int32_t lx, int32_t ly, int32_t lz) {
  space_t Xh;
  Xh.init(GLL, lx, ly, lz);
  return Xh;
}

}  // namespace vork::test
