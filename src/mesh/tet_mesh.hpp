#pragma once
// A tetrahedral search mesh cut from a hexahedral mesh: its tetrahedra refer to points of that
// mesh. Only what the VTK writer reads so far: the tetrahedra, the mesh and their count.
#include <cstdint>
#include <memory>

#include "mesh/tet.hpp"

namespace vork {

class mesh_t;

class tet_mesh_t {
 public:
  std::unique_ptr<tet_t[]> el;  // nelv tetrahedra
  mesh_t* msh = nullptr;        // the hexahedral mesh, not owned
  int32_t nelv = 0;

  /// Releases what was held, then makes room for `n` tetrahedra on `m`.
  void init(mesh_t& m, int32_t n) {
    free();
    msh = &m;
    nelv = n;
    el.reset(new tet_t[static_cast<std::size_t>(n > 0 ? n : 0)]);
  }
  void free() {
    el.reset();
    msh = nullptr;
    nelv = 0;
  }
};

}  // namespace vork
