#pragma once
// Meshes of the particle tests: a box of nx x ny x nz hexahedra stretched to the given side
// lengths, whose opposite sides are periodic in the chosen directions (facets paired by
// position, partner elements named by global id, point ids not joined), split over the ranks
// of vork_comm like box_mesh. Collective.
#include <array>
#include <cstdint>

#include "mesh/mesh.hpp"
#include "support/box_mesh.hpp"

namespace vork::test {

inline void periodic_box(mesh_t& msh, std::array<int32_t, 3> n, std::array<bool, 3> periodic,
                         std::array<double, 3> len) {
  box_mesh(msh, n[0], n[1], n[2], box_options{.finalize = false});
  for (point_t& p : msh.points)
    for (int d = 0; d < 3; ++d) p.x[d] *= len[d] / n[d];
  for (int32_t e = 0; e < msh.nelv; ++e) {
    const int32_t g = msh.elements[static_cast<std::size_t>(e)].e->id() - 1;
    std::array<int32_t, 3> c{g % n[0], (g / n[0]) % n[1], g / (n[0] * n[1])};
    auto gid = [&](std::array<int32_t, 3> q) { return 1 + q[0] + n[0] * (q[1] + n[1] * q[2]); };
    for (int d = 0; d < 3; ++d) {
      if (!periodic[d]) continue;
      std::array<int32_t, 3> q = c;
      if (c[d] == 0) {  // low side: partner is the high facet of the last layer
        q[d] = n[d] - 1;
        msh.mark_periodic_facet(2 * d, e, 2 * d + 1, gid(q), msh.get_facet_ids(2 * d, e));
      }
      if (c[d] == n[d] - 1) {
        q = c;
        q[d] = 0;
        msh.mark_periodic_facet(2 * d + 1, e, 2 * d, gid(q), msh.get_facet_ids(2 * d + 1, e));
      }
    }
  }
  msh.finalize();
}

}  // namespace vork::test
