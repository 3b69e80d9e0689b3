#pragma once
// Box meshes built in code: nx x ny x nz hexahedra (or nx x ny quadrilaterals) of unit size
// on [0, nx] x [0, ny] x [0, nz], elements in lexicographic order (x fastest), split over the
// ranks of vork_comm in the linear block distribution. The deformed variant moves every
// interior vertex smoothly, keeping every element right-handed.
#include <cstdint>

#include "mesh/mesh.hpp"

namespace vork::test {

struct box_options {
  bool deformed = false;  // move the interior vertices
  bool finalize = true;   // call finalize (collective) after the elements are added
};

/// Point id of lattice vertex (i, j, k): 1 + i + (nx+1)*(j + (ny+1)*k).
int32_t box_point_id(int32_t i, int32_t j, int32_t k, int32_t nx, int32_t ny);

/// Coordinates of lattice vertex (i, j, k), moved when `deformed`.
point_t box_point(int32_t i, int32_t j, int32_t k, int32_t nx, int32_t ny, int32_t nz,
                  bool deformed);

/// Fills `msh` with this rank's share of an nx x ny x nz box; global element id of element
/// (ex, ey, ez) is 1 + ex + nx*(ey + ny*ez). Collective over vork_comm.
void box_mesh(mesh_t& msh, int32_t nx, int32_t ny, int32_t nz, box_options opt = {});

/// The 2-D box of nx x ny quadrilaterals in the plane z = 0. Collective over vork_comm.
void box_mesh_2d(mesh_t& msh, int32_t nx, int32_t ny, box_options opt = {});

}  // namespace vork::test
