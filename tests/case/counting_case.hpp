#pragma once
// A small hand-built case for the loop and output tests: a 2 x 1 x 1 box at lx 3 whose flow
// scheme adds 1 to u, 2 to v and 3 to w per step and reports CFL 0.5.
#include <memory>
#include <string>

#include "case.hpp"
#include "support/box_mesh.hpp"
#include "support/mpi_types_once.hpp"
#include "time_schemes/time_scheme_controller.hpp"

namespace vork::test {

// A scheme whose step adds 1 to u, 2 to v and 3 to w; the CFL number is 0.5 for every dt.
class counting_scheme_t : public fluid_scheme_base_t {
 public:
  ~counting_scheme_t() override { counting_scheme_t::free(); }
  void init(mesh_t& msh, int32_t lx, json_file&, user_t&, chkp_t& chkp) override {
    space.init(GLL, lx, lx, lx);
    dofmap.init(msh, space);
    for (int i = 0; i < 4; ++i) own[i].init_external_dof(dofmap);
    u = &own[0];
    v = &own[1];
    w = &own[2];
    p = &own[3];
    time_coeffs = std::make_unique<time_scheme_controller_t>();
    time_coeffs->init(3);
    chkp.add_fluid(*u, *v, *w, *p);
  }
  void restart(chkp_t&) override { ++restarts; }
  void step(time_state_t&, time_step_controller_t&) override {
    for (int i = 0; i < 3; ++i)
      for (int32_t k = 0; k < own[i].size(); ++k) own[i].x()[k] += i + 1;
  }
  void setup_bcs(user_t&, json_file&) override {}
  void free() override { time_coeffs.reset(); }
  double compute_cfl(double) override { return 0.5; }
  void validate() override {}
  void update_material_properties(const time_state_t&) override {}
  field_t own[4];
  int restarts = 0;
};

// The case up to its outputs: the box, lx 3, dt 0.1 up to `end`, the checkpoint record on the
// time lags, the counting scheme, the default user hooks; `extra` holds further "case" keys.
inline void prepare_case(case_t& c, double end, const std::string& extra = "") {
  ensure_mpi_types();
  c.params = json_file::parse(R"({"case": {)" + extra + "}}");
  box_mesh(c.mesh, 2, 1, 1);
  c.time.init_from_components(0.0, end, 0.1);
  c.checkpoint.init();
  c.checkpoint.tlag = c.time.tlag.data();
  c.checkpoint.dtlag = c.time.dtlag.data();
  c.fluid = std::make_unique<counting_scheme_t>();
  c.fluid->init(c.mesh, 3, c.params, c.user, c.checkpoint);
  user_intf_init(c.user);
}

// The prepared case with checkpoints every `every` steps into `dir` (none when 0) and no
// fluid output.
inline void build_case(case_t& c, const std::string& dir, double end, int every,
                       const std::string& extra = "") {
  prepare_case(c, end, extra);
  c.output_directory = dir;
  c.output_controller.init(end);
  if (every > 0) {
    c.checkpoint_output.init(c.checkpoint, "fluid", dir, "chkp");
    c.output_controller.add(c.checkpoint_output, every, "tsteps", 2.220446049250313e-16);
  }
}

}  // namespace vork::test
