#pragma once
// Fast-diagonalisation fixtures: box meshes whose element lengths differ, with boundary facet
// types of the caller's choosing.
#include <array>
#include <cstdint>

#include "math/fdm.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"

namespace vork::test {

// A box mesh (nz = 0: quadrilaterals) whose element lengths differ: x is stretched
// quadratically, y and z scaled. Boundary facets get the type of their facet number.
struct fdm_case {
  const char* name;
  int32_t lx, nx, ny, nz;
  std::array<int16_t, 6> boundary_type;
};

inline void fdm_build(coef_chain& c, const fdm_case& fc) {
  if (fc.nz == 0)
    box_mesh_2d(c.msh, fc.nx, fc.ny);
  else
    box_mesh(c.msh, fc.nx, fc.ny, fc.nz);
  c.build(fc.lx);
  for (size_t p = 0; p < c.dof.x.size(); ++p) {
    c.dof.x[p] = c.dof.x[p] + 0.3 * c.dof.x[p] * c.dof.x[p];
    c.dof.y[p] *= 1.5;
    c.dof.z[p] *= 0.7;
  }
  const int32_t nf = c.msh.nfcs();
  for (int32_t e = 0; e < c.msh.nelv; ++e)
    for (int32_t f = 0; f < nf; ++f)
      if (c.msh.facet_neigh[f + nf * e] == 0) c.msh.facet_type[f + nf * e] = fc.boundary_type[f];
}

/// The mesh of a case and the solver built on it.
struct fdm_box {
  coef_chain c;
  fdm_t f;
  explicit fdm_box(const fdm_case& fc) {
    fdm_build(c, fc);
    f.init(c.Xh, c.dof, c.gs);
  }
};

}  // namespace vork::test
