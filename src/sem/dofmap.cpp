#include "sem/dofmap.hpp"

#include "mesh/mesh.hpp"
#include "sem/space.hpp"

namespace vork {

void dofmap_t::init(mesh_t& mesh, space_t& space) {
  free();
  msh = &mesh;
  Xh = &space;
  n_ = space.lx * space.ly * space.lz * mesh.nelv;
  x.assign(n_, 0.0);
  y.assign(n_, 0.0);
  z.assign(n_, 0.0);
}

void dofmap_t::free() {
  msh = nullptr;
  Xh = nullptr;
  n_ = 0;
  x.clear();
  y.clear();
  z.clear();
}

}  // namespace vork
