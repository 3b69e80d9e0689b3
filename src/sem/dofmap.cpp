#include "sem/dofmap.hpp"

#include "mesh/mesh.hpp"
#include "sem/space.hpp"

namespace vork {

void dofmap_t::init(mesh_t& mesh, space_t& space) {
  free();
  msh = &mesh;
  Xh = &space;
  n_ = space.lx * space.ly * space.lz * mesh.nelv;
}

void dofmap_t::free() {
  msh = nullptr;
  Xh = nullptr;
  n_ = 0;
}

}  // namespace vork
