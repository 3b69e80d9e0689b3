#pragma once
// Small fields for tests: a mesh of a given local element count, function spaces of given
// point counts and dofmaps on them.
#include <cstdint>
#include <memory>
#include <vector>

#include "field/field.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork::test {

/// A finalized mesh of nelv local unit elements (hexahedra, or quadrilaterals when gdim is
/// 2) in one row along x over all ranks. Collective: every rank calls it together.
void make_mesh(mesh_t& msh, int32_t nelv, int32_t gdim = 3);

/// The GLL space of lx x ly x lz points (lz = 1: two-dimensional).
space_t make_space(int32_t lx, int32_t ly, int32_t lz);

/// The values of a field as a vector.
inline std::vector<double> values(const field_t& f) { return {f.x(), f.x() + f.size()}; }

}  // namespace vork::test
