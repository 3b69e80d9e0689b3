#pragma once
// What the nek5000 rea reader keeps of a rea file: the mesh, the parameter list and the
// boundary-code table.
#include <string>
#include <vector>

#include "mesh/mesh.hpp"

namespace vork {

class rea_t {
 public:
  mesh_t msh;
  std::vector<double> params;  // the parameters in file order
  /// Boundary code (3 characters) of file face k (from 0) of element e at cbc[k + 6*e];
  /// faces 2*gdim..5 are blank. Filled, sized and kept by the rea reader.
  std::vector<std::string> cbc;

  rea_t() = default;
  rea_t(const rea_t&) = delete;
  rea_t& operator=(const rea_t&) = delete;
  ~rea_t() { free(); }

  /// Frees the mesh, then the parameters; safe on a fresh record. The boundary codes stay
  /// with the reader.
  void free();
};

}  // namespace vork
