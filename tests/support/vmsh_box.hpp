#pragma once
// A box of nx x ny x nz unit hexahedra (tests/support/box_mesh) whose six faces are labeled
// zones: 1 x-, 2 x+, 3 y-, 4 y+, 5 z-, 6 z+; and the same box written as a vmsh file. The
// deformed variant moves the interior vertices as box_mesh does; the faces stay planar.
#include <cstdint>
#include <string>

#include "mesh/mesh.hpp"

namespace vork::test {

/// This rank's share of the labeled box; finalized unless `finalize` is false (then the
/// caller may add more zones or curves before finalizing). Facet `unlabeled_facet` (from 0)
/// of the element with global id `unlabeled_el` (from 1; 0: none) is left out of its zone.
/// Collective over vork_comm.
void vmsh_box_mesh(mesh_t& msh, int32_t nx, int32_t ny, int32_t nz, bool finalize = true,
                   bool deformed = false, int32_t unlabeled_el = 0, int32_t unlabeled_facet = -1);

/// Writes the labeled box to `path` (suffix "vmsh"). Builds the record datatypes first when
/// start-up has not. Collective over vork_comm.
void vmsh_box_write(const std::string& path, int32_t nx, int32_t ny, int32_t nz,
                    bool deformed = false);

/// Builds the record datatypes unless start-up already did. Collective over vork_comm.
void vmsh_types_ensure();

}  // namespace vork::test
