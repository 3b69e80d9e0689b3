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

/// A mesh of nelv local elements and nothing else. Collective (the mesh counts elements
/// over all ranks): every rank calls it together.
void make_mesh(mesh_t& msh, int32_t nelv);

inline space_t make_space(int32_t lx, int32_t ly, int32_t lz) {
  space_t Xh;
  Xh.lx = lx;
  Xh.ly = ly;
  Xh.lz = lz;
  return Xh;
}

/// The values of a field as a vector.
inline std::vector<double> values(const field_t& f) { return {f.x(), f.x() + f.size()}; }

}  // namespace vork::test
