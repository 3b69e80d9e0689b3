#pragma once
// One hexahedron mapped to the sector rho in [1, 2], theta in [0.3, 0.9], z in [-1, 1] (r
// radial, s angular, t axial), with the given pairs of its facets (from 0) periodic: the
// fixture of rotationally periodic ("cyclic") set-ups. Collective; on several ranks only
// rank 0 holds the element.
#include <cstdint>
#include <utility>
#include <vector>

#include "support/coef_fixture.hpp"

namespace vork::test {

void cyclic_sector(coef_chain& ch, const std::vector<std::pair<int32_t, int32_t>>& pairs,
                   int32_t lx);

}  // namespace vork::test
