#pragma once
// The chain space -> dofmap -> gather-scatter on a mesh the test built, ready for coef_t, and
// a way to replace the dofmap's coordinates by a map of the reference coordinates.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "gs/gather_scatter.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork::test {

/// (r, s, t, element) -> (x, y, z); t is 0 on a two-dimensional mesh.
using ref_map_t = std::function<std::array<double, 3>(double r, double s, double t, int32_t e)>;

struct coef_chain {
  mesh_t msh;
  space_t Xh;
  dofmap_t dof;
  gs_t gs;

  /// GLL space of lx points on the finalized mesh msh (2-D or 3-D by its gdim), its dofmap
  /// and gather-scatter operator (its log lines swallowed). Collective.
  void build(int32_t lx);
  /// Sets every point's coordinates from f at the point's reference coordinates.
  void map(const ref_map_t& f);
  /// Field index of (i, j, k) in element e.
  int64_t idx(int32_t i, int32_t j, int32_t k, int32_t e) const {
    return i + static_cast<int64_t>(Xh.lx) * (j + static_cast<int64_t>(Xh.ly) *
                                                      (k + static_cast<int64_t>(Xh.lz) * e));
  }
};

}  // namespace vork::test
