#pragma once
// A tetrahedral mesh cut from a hexahedral mesh: every hexahedron is split into a fixed number
// of tetrahedra by one of three vertex patterns. The tetrahedra refer to the points of that
// mesh (no copies), so the tetrahedral mesh is valid only while the hexahedral one lives.
#include <cstdint>
#include <memory>
#include <optional>

#include "mesh/tet.hpp"

namespace vork {

class mesh_t;

class tet_mesh_t {
 public:
  std::unique_ptr<tet_t[]> el;  // nelv tetrahedra; those of hexahedron e at f*e .. f*e + f-1
  mesh_t* msh = nullptr;        // the hexahedral mesh, not owned
  int32_t nelv = 0;

  tet_mesh_t() = default;
  tet_mesh_t(const tet_mesh_t&) = delete;
  tet_mesh_t& operator=(const tet_mesh_t&) = delete;
  ~tet_mesh_t() { free(); }

  /// Releases what was held, records `m` and splits each of its hexahedra by strategy
  /// `mode` (1: 8 tetrahedra, 2: 5, 3: 6; default 3); tetrahedron k (from 0) gets id k + 1.
  /// Any other strategy stops with "Invalid bisection strategy".
  void init(mesh_t& m, std::optional<int32_t> mode = std::nullopt);
  /// Releases the tetrahedra and drops the mesh; safe on a mesh never initialised.
  void free();

 private:
  template <int F>
  void bisect(const int (&table)[F][4]);
};

}  // namespace vork
