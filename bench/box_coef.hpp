#pragma once
// The bench box with its whole chain: mesh (finalized), GLL space, dofmap, gather-scatter
// and geometric factors. Collective.
#include <cstdint>

#include "box_mesh.hpp"
#include "gs/gather_scatter.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork::bench {

struct box_coef {
  mesh_t msh;
  space_t Xh;
  dofmap_t dof;
  gs_t gs;
  coef_t coef;

  box_coef(int32_t n, int32_t lx, double deform = 0.0, bool label_sides = false) {
    box_options opt;
    opt.deform = deform;
    opt.label_sides = label_sides;
    build_box(msh, n, opt);
    msh.finalize();
    Xh.init(GLL, lx, lx, lx);
    dof.init(msh, Xh);
    gs.init(dof);
    coef.init_all(gs);
  }
};

}  // namespace vork::bench
