#pragma once
// What the rea reader keeps of a nek5000 rea file: the mesh, the parameter list and the
// boundary-code table.
//
// Stand-in holding only what the rea reader fills, with the interface of the real module; the
// real record replaces this file.
#include <string>
#include <vector>

#include "mesh/mesh.hpp"

namespace vork {

class rea_t {
 public:
  mesh_t msh;
  std::vector<double> params;  // the parameters in file order
  /// Boundary code (3 characters) of file face k (from 0) of element e at cbc[k + 6*e];
  /// faces 2*gdim..5 are blank. Filled and sized by the rea reader.
  std::vector<std::string> cbc;

  rea_t() = default;
  rea_t(const rea_t&) = delete;
  rea_t& operator=(const rea_t&) = delete;

  /// Releases the mesh and the parameters; the boundary codes stay with the reader.
  void free() {
    msh.free();
    params = {};
  }
};

}  // namespace vork
