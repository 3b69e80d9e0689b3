#pragma once
// The point numbering of one function space on one mesh. So far it keeps what fields need:
// the mesh and space it was built on and the local point count lx*ly*lz*nelv, which is the
// length of every field on it. The global numbering and coordinates come with the full dofmap.
#include <cstdint>
#include <vector>

namespace vork {

class mesh_t;
class space_t;

class dofmap_t {
 public:
  dofmap_t() = default;
  dofmap_t(const dofmap_t&) = delete;
  dofmap_t& operator=(const dofmap_t&) = delete;
  ~dofmap_t() { free(); }

  /// Releases what the dofmap held, then builds it for `msh` and `Xh`.
  void init(mesh_t& msh, space_t& Xh);
  /// Releases everything and nullifies the mesh and space pointers; safe when never built.
  void free();
  /// The local point count lx*ly*lz*nelv.
  int32_t size() const { return n_; }

  /// Point coordinates (lx, ly, lz, nelv); zero until the coordinate generation lands.
  std::vector<double> x, y, z;
  mesh_t* msh = nullptr;  // not owned
  space_t* Xh = nullptr;  // not owned

 private:
  int32_t n_ = 0;
};

}  // namespace vork
