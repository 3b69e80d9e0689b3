#pragma once
// A Pn/Pn scheme with its discretisation, velocity and pressure fields in place (the common
// set-up without solvers), ready for the boundary set-up; fresh registries for it. The mesh
// is the caller's and must outlive the fixture.
#include <string>

#include "fluid/fluid_pnpn.hpp"
#include "fluid/scheme_fixture.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"

namespace vork::test {

/// A fluid case whose case.fluid.boundary_conditions is `bcs` (JSON text; null: no key).
inline json_file pnpn_case(const char* bcs) {
  json_file c = fluid_case();
  if (bcs != nullptr) c["case"]["fluid"]["boundary_conditions"] = json_file::parse(bcs);
  return c;
}

struct pnpn_fixture {
  fresh_registries reg;
  fluid_pnpn_t s;
  user_t user;
  json_file params;

  /// The discretisation on `msh` with lx points and the case `params_in`; returns the log.
  std::string prepare(mesh_t& msh, int32_t lx, json_file params_in) {
    params = std::move(params_in);
    no_defaults_guard nd(false);
    user_intf_init(user);
    scoped_env env;
    env.clear_log_variables();
    log_capture log;
    s.scheme_init(msh, lx, params, "Modular (Pn/Pn)", user, false);
    vork_registry.add_field(s.dofmap, "p");
    s.p = &vork_registry.get_field_by_name("p");
    vork_log.end_section();
    return log.finish();
  }

  /// setup_bcs on the prepared scheme; returns the log.
  std::string setup() {
    no_defaults_guard nd(false);
    scoped_env env;
    env.clear_log_variables();
    log_capture log;
    s.setup_bcs(user, params);
    return log.finish();
  }
};

}  // namespace vork::test
