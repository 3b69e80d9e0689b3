#pragma once
// A flow scheme for the component and model benchmarks: the discretisation and the registry
// fields "u", "v", "w", "p" (vork_registry must be started), nothing that steps.
#include "box_mesh.hpp"
#include "common/checkpoint.hpp"
#include "fluid/fluid_scheme_base.hpp"
#include "registries/registry.hpp"

namespace vork::bench {

class still_scheme_t final : public fluid_scheme_base_t {
 public:
  void init(mesh_t& msh, int32_t lx, json_file&, user_t&, chkp_t&) override {
    space.init(GLL, lx, lx, lx);
    dofmap.init(msh, space);
    gs.init(dofmap);
    coef.init_all(gs);
    for (const char* n : {"u", "v", "w", "p"}) vork_registry.add_field(dofmap, n);
  }
  void restart(chkp_t&) override {}
  void step(time_state_t&, time_step_controller_t&) override {}
  void setup_bcs(user_t&, json_file&) override {}
  void free() override {}
  double compute_cfl(double) override { return 0.0; }
  void validate() override {}
  void update_material_properties(const time_state_t&) override {}
};

/// vork_registry started, a finalized box of n x n x n elements and the still scheme on it
/// at lx points. Collective.
struct still_box {
  mesh_t msh;
  still_scheme_t fluid;
  still_box(int32_t n, int32_t lx) {
    vork_registry.init();
    build_box(msh, n);
    msh.finalize();
    json_file params = json_file::parse("{}");
    user_t user;
    chkp_t chkp;
    fluid.init(msh, lx, params, user, chkp);
  }
};

}  // namespace vork::bench
