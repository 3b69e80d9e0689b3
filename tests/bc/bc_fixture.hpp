#pragma once
// A box of unit hexahedra with its space, dofmap, gather-scatter operator and geometric
// factors, ready for boundary conditions; built quietly (ranks without elements warn).
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/vmsh_box.hpp"

namespace vork::test {

struct bc_box {
  coef_chain ch;
  coef_t coef;

  /// nx x ny x nz box at lx points (nz = 0: the 2-D box of nx x ny quadrilaterals); with
  /// `zones` its faces are labeled zones 1..6 (x-, x+, y-, y+, z-, z+). With `shape` the
  /// points are moved to shape(x, y, z) of their box coordinates before the geometric
  /// factors are built. Collective.
  void build(int32_t nx, int32_t ny, int32_t nz, int32_t lx, bool zones = false,
             const std::function<std::array<double, 3>(double, double, double)>& shape = {}) {
    {
      stdio_capture quiet;
      if (nz == 0)
        box_mesh_2d(ch.msh, nx, ny);
      else if (zones)
        vmsh_box_mesh(ch.msh, nx, ny, nz);
      else
        box_mesh(ch.msh, nx, ny, nz);
      quiet.finish();
    }
    ch.build(lx);
    if (shape)
      for (int32_t p = 0; p < ch.dof.size(); ++p) {
        const auto q = shape(ch.dof.x[p], ch.dof.y[p], ch.dof.z[p]);
        ch.dof.x[p] = q[0];
        ch.dof.y[p] = q[1];
        ch.dof.z[p] = q[2];
      }
    coef.init_all(ch.gs);
  }
  int32_t n() const { return ch.dof.size(); }
  int32_t lx() const { return ch.Xh.lx; }
};

/// Entries 1..msk[0] of a count-slot array.
inline std::vector<int32_t> entries(const std::vector<int32_t>& a) {
  return {a.begin() + 1, a.begin() + 1 + a[0]};
}

}  // namespace vork::test
