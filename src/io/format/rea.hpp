#pragma once
// What the nek5000 rea reader keeps of a rea file: the mesh and the parameter list.
#include <vector>

#include "mesh/mesh.hpp"

namespace vork {

class rea_t {
 public:
  rea_t() = default;
  rea_t(const rea_t&) = delete;
  rea_t& operator=(const rea_t&) = delete;
  ~rea_t() { free(); }

  /// Frees the mesh, then the parameters; safe on a fresh record.
  void free();

  mesh_t msh;
  std::vector<double> params;  // one value per parameter of the file
};

}  // namespace vork
