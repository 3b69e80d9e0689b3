#pragma once
// A concrete incompressible scheme for tests: its init is the common set-up with the Pn/Pn
// description and the pressure field, nothing more; and the registries it needs, fresh for
// every scheme (registry names outlive a scheme's free).
#include <string>

#include "common/checkpoint.hpp"
#include "common/log.hpp"
#include "fluid/fluid_scheme_incompressible.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"

namespace vork::test {

struct test_scheme_t final : fluid_scheme_incompressible_t {
  ~test_scheme_t() override { test_scheme_t::free(); }
  void init(mesh_t& msh, int32_t lx, json_file& params, user_t& user, chkp_t&) override {
    free();
    scheme_init(msh, lx, params, "Modular (Pn/Pn)", user, true);
    vork_registry.add_field(dofmap, "p");
    p = &vork_registry.get_field_by_name("p");
    vork_log.end_section();
  }
  void restart(chkp_t&) override {}
  void step(time_state_t&, time_step_controller_t&) override {}
  void setup_bcs(user_t&, json_file&) override {}
  void free() override { scheme_free(); }
};

/// vork_registry and vork_scratch_registry started for one scheme and released after it.
struct fresh_registries {
  fresh_registries() {
    vork_registry.init();
    vork_scratch_registry.init();
  }
  ~fresh_registries() {
    vork_scratch_registry.free();
    vork_registry.free();
  }
};

/// A fluid case of Re 100 with a cg/jacobi velocity solver and no dealiasing; `fluid` and
/// `numerics` replace or add members of those objects.
inline json_file fluid_case(const char* fluid = "{}", const char* numerics = "{}") {
  json_file c = json_file::parse(R"({"case": {"numerics": {"dealias": false},
    "fluid": {"Re": 100.0, "velocity_solver": {"type": "cg",
      "preconditioner": {"type": "jacobi"}, "absolute_tolerance": 1e-6}}}})");
  c["case"]["fluid"].merge_patch(json_file::parse(fluid));
  c["case"]["numerics"].merge_patch(json_file::parse(numerics));
  return c;
}

/// Sets `s` (any flow scheme) up on `msh` from `params` with the hooks `user` (defaults
/// filled in) and returns the log it wrote.
template <class Scheme>
std::string build_scheme(Scheme& s, mesh_t& msh, int32_t lx, json_file& params,
                         user_t user = {}) {
  no_defaults_guard nd(false);
  user_intf_init(user);
  scoped_env env;
  env.clear_log_variables();
  log_capture log;
  chkp_t chkp;
  s.init(msh, lx, params, user, chkp);
  return log.finish();
}

}  // namespace vork::test
