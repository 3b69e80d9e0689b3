#pragma once
// A case for the component tests: a box of hexahedra at lx points with the velocity and
// pressure registered in fresh registries ("u", "v", "w", "p") and the coefficients built, no
// time stepping, an output controller up to the end time and an empty fluid output list.
// Collective (the mesh, the gather-scatter and the coefficients).
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "case.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "support/box_mesh.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/vmsh_box.hpp"

namespace vork::test {

// The discretisation and the four registry fields, nothing more.
class still_scheme_t final : public fluid_scheme_base_t {
 public:
  ~still_scheme_t() override { still_scheme_t::free(); }
  void init(mesh_t& msh, int32_t lx, json_file&, user_t&, chkp_t&) override {
    if (msh.gdim == 2)
      space.init(GLL, lx, lx);
    else
      space.init(GLL, lx, lx, lx);
    dofmap.init(msh, space);
    {
      stdio_capture quiet;
      gs.init(dofmap);
      quiet.finish();
    }
    coef.init_all(gs);
    for (const char* n : {"u", "v", "w", "p"}) vork_registry.add_field(dofmap, n);
    u = &vork_registry.get_field_by_name("u");
    v = &vork_registry.get_field_by_name("v");
    w = &vork_registry.get_field_by_name("w");
    p = &vork_registry.get_field_by_name("p");
  }
  void restart(chkp_t&) override {}
  void step(time_state_t&, time_step_controller_t&) override {}
  void setup_bcs(user_t&, json_file&) override {}
  void free() override {
    coef.free();
    gs.free();
  }
  double compute_cfl(double) override { return 0.0; }
  void validate() override {}
  void update_material_properties(const time_state_t&) override {}
};

struct simcomp_case {
  case_t c;

  /// nx x ny x nz elements (deformed when asked) at lx points, nx x ny quadrilaterals when nz
  /// is 0; `params` is the case file. With `labeled` the six faces of the box are the labeled
  /// zones 1 x-, 2 x+, 3 y-, 4 y+, 5 z-, 6 z+ (support/vmsh_box).
  simcomp_case(int32_t nx, int32_t ny, int32_t nz, int32_t lx, bool deformed = false,
               const std::string& params = R"({"case": {}})", double end = 1.0,
               bool labeled = false) {
    ensure_mpi_types();
    vork_registry.init();
    c.params = json_file::parse(params);
    box_options opt;
    opt.deformed = deformed;
    if (labeled)
      vmsh_box_mesh(c.mesh, nx, ny, nz, true, deformed);
    else if (nz == 0)
      box_mesh_2d(c.mesh, nx, ny, opt);
    else
      box_mesh(c.mesh, nx, ny, nz, opt);
    c.time.init_from_components(0.0, end, 0.1);
    c.fluid = std::make_unique<still_scheme_t>();
    c.fluid->init(c.mesh, lx, c.params, c.user, c.checkpoint);
    vork_scratch_registry.init(std::nullopt, std::nullopt, &c.fluid->dofmap);
    c.output_controller.init(end);
  }
  ~simcomp_case() {
    c.output_controller.free();
    c.fluid_output.free();
    vork_scratch_registry.free();
    vork_registry.free();
    c.fluid.reset();
  }

  /// f(x, y, z) at every point of `fld`.
  void set(field_t& fld, const std::function<double(double, double, double)>& f) {
    const dofmap_t& d = c.fluid->dofmap;
    for (int32_t i = 0; i < fld.size(); ++i) fld.x()[i] = f(d.x[i], d.y[i], d.z[i]);
  }
  field_t& field(const char* name) { return vork_registry.get_field_by_name(name); }
};

}  // namespace vork::test
