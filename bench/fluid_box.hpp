#pragma once
// The deformed 8 x 8 x 8 box of the fluid-term benchmarks: this rank's share, its space of lx
// points, dofmap, gather-scatter and coefficients, and the scratch pool on the dofmap.
#include <cstdint>
#include <optional>

#include "box_mesh.hpp"
#include "gs/gather_scatter.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork::bench {

struct fluid_box {
  mesh_t msh;
  space_t Xh;
  dofmap_t dof;
  gs_t gs;
  coef_t coef;
  int32_t n = 0;

  explicit fluid_box(int32_t lx) {
    box_options opt;
    opt.deform = 0.1;
    build_box(msh, 8, opt);
    msh.finalize();
    Xh.init(GLL, lx, lx, lx);
    dof.init(msh, Xh);
    gs.init(dof);
    coef.init_all(gs);
    vork_scratch_registry.init(std::nullopt, std::nullopt, &dof);
    n = dof.size();
  }
  fluid_box(const fluid_box&) = delete;
  fluid_box& operator=(const fluid_box&) = delete;
  ~fluid_box() { vork_scratch_registry.free(); }
};

}  // namespace vork::bench
