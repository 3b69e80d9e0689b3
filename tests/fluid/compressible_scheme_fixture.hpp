#pragma once
// The compressible Navier-Stokes scheme set up for tests: fresh registries for every scheme
// (registry names outlive a scheme's free), a case document of its keys, init with the log
// captured, a start state from a function of the point and a run of constant steps.
#include <array>
#include <functional>
#include <string>

#include "common/time_state.hpp"
#include "fluid/fluid_scheme_compressible_ns.hpp"
#include "fluid/scheme_fixture.hpp"
#include "mesh/mesh.hpp"
#include "time_step_controller.hpp"

namespace vork::test {

/// A compressible case: `fluid` and `numerics` are merged into those objects.
inline json_file compressible_case(const char* fluid = "{}", const char* numerics = "{}") {
  json_file c =
      json_file::parse(R"({"case": {"numerics": {}, "fluid": {"scheme": "compressible"}}})");
  c["case"]["fluid"].merge_patch(json_file::parse(fluid));
  c["case"]["numerics"].merge_patch(json_file::parse(numerics));
  return c;
}

/// A scheme on its own registries; the scheme goes before them.
struct compressible_scheme {
  fresh_registries reg;
  mesh_t msh;
  json_file params;
  user_t user;
  fluid_scheme_compressible_ns_t s;

  /// init on the mesh as it stands with lx points per direction; returns the log written.
  std::string init(int32_t lx) { return build_scheme(s, msh, lx, params, user); }
};

/// rho, u, v, w, p from `f` at every point into the scheme's fields, then validate.
inline void set_state(fluid_scheme_compressible_ns_t& s,
                      const std::function<std::array<double, 5>(double, double, double)>& f) {
  for (int32_t i = 0; i < s.dofmap.size(); ++i) {
    const auto q = f(s.dofmap.x[i], s.dofmap.y[i], s.dofmap.z[i]);
    field_t* fields[5] = {s.rho, s.u, s.v, s.w, s.p};
    for (int k = 0; k < 5; ++k) fields[k]->x()[i] = q[static_cast<size_t>(k)];
  }
  s.validate();
}

/// `steps` steps of size dt from step 1 on; `each`(step) after every step.
inline void run_steps(fluid_scheme_compressible_ns_t& s, double dt, int steps,
                      const std::function<void(int)>& each = nullptr) {
  time_state_t t;
  t.dt = dt;
  t.dtlag.fill(dt);
  time_step_controller_t dtc;
  for (int k = 1; k <= steps; ++k) {
    t.tstep = k;
    t.t = k * dt;
    s.step(t, dtc);
    if (each) each(k);
  }
}

}  // namespace vork::test
