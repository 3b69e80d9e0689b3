/*
 * Builds a one-element box, pairs facets, then bends it into a sector.
 */
#include "support/cyclic_sector.hpp"

#include <array>
#include <cmath>

#include "support/box_mesh.hpp"

namespace vork::test {

void cyclic_sector(coef_chain& ch, const std::vector<std::pair<int32_t, int32_t>>& pairs,
                   int32_t lx) {
  // Left unfinalized so that the pairs can be marked before finalize.
  box_mesh(ch.msh, 1, 1, 1, box_options{.finalize = false});
  if (ch.msh.nelv > 0)
    for (auto [f, pf] : pairs)
      ch.msh.mark_periodic_facet(f, 0, pf, 0, ch.msh.get_facet_ids(pf, 0));
  ch.msh.finalize();
  ch.build(lx);
  // Comes after build, whose dofmap coordinates it replaces; r = -1 gives rho = 1, r = 1 gives 2.
  ch.map([](double r, double s, double t, int32_t) {
    const double rho = 1.5 + 0.5 * r, th = 0.6 + 0.3 * s;
    return std::array<double, 3>{rho * std::cos(th), rho * std::sin(th), t};
  });
}

}  // namespace vork::test
