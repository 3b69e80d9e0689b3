#pragma once
// A labeled box (zones 1 x-, 2 x+, 3 y-, 4 y+, 5 z-, 6 z+) with its coefficients, fresh
// registries holding "u", "v", "w", a density field, the time state and its controllers, and a minimal concrete scalar scheme
// whose init is the common set-up and the preconditioner (on its empty list). Collective.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/checkpoint.hpp"
#include "common/time_state.hpp"
#include "common/json_utils.hpp"
#include "field/field.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "scalar/scalar_scheme.hpp"
#include "scalar/scalar_scheme_fctry.hpp"
#include "sem/coef.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"
#include "support/vmsh_box.hpp"
#include "time_schemes/time_scheme_controller.hpp"
#include "time_step_controller.hpp"
#include "support/box_mesh.hpp"
#include "user_intf.hpp"

namespace vork::test {

struct test_scalar_scheme_t final : scalar_scheme_t {
  ~test_scalar_scheme_t() override { test_scalar_scheme_t::free(); }
  void init(mesh_t& msh, coef_t& c, gs_t& g, json_file& json, json_file&, user_t& user,
            chkp_t& checkpoint, field_series_t&, field_series_t&, field_series_t&,
            time_scheme_controller_t&, field_t& density) override {
    free();
    scheme_init(msh, c, g, json, "Modular (Pn/Pn)", user, density);
    init_preconditioner(bcs);
    chkp = &checkpoint;
  }
  void free() override { scheme_free(); }
  void restart(chkp_t&) override {}
  void step(time_state_t&, time_scheme_controller_t&, time_step_controller_t&,
            ksp_monitor_t&) override {}
};

/// Zero flux on the six sides of the labeled box: the scalar's natural condition.
inline constexpr const char* no_flux_sides =
    R"([{"type": "neumann", "flux": 0.0, "zone_indices": [1, 2, 3, 4, 5, 6]}])";

/// A scalar object named `name` with a cg/jacobi solver; `extra` adds or replaces members.
inline json_file scalar_params(const char* name = "s", const char* extra = "{}") {
  json_file j = json_file::parse(R"({"solver": {"type": "cg",
      "preconditioner": {"type": "jacobi"}, "absolute_tolerance": 1e-8}})");
  j["name"] = name;
  j.merge_patch(json_file::parse(extra));
  return j;
}

struct scalar_box {
  coef_chain ch;
  coef_t coef;
  field_t rho;
  user_t user;
  chkp_t chkp;
  time_scheme_controller_t time_scheme;
  json_file numerics = json_file::object();
  time_state_t time;
  time_step_controller_t dt_controller;
  int32_t n = 0;

  /// nx x ny x nz elements of lx points, labeled unless `labeled` is false; the time-scheme
  /// controller of order 3 and the checkpoint record on the time state.
  explicit scalar_box(int32_t lx = 3, int32_t nx = 2, int32_t ny = 2, int32_t nz = 2,
                      bool labeled = true) {
    if (labeled) {
      vmsh_box_mesh(ch.msh, nx, ny, nz);
    } else {
      box_mesh(ch.msh, nx, ny, nz);
    }
    ch.build(lx);
    coef.init_all(ch.gs);
    n = ch.dof.size();
    vork_registry.init();
    vork_scratch_registry.init(std::nullopt, std::nullopt, &ch.dof);
    for (const char* c : {"u", "v", "w"}) vork_registry.add_field(ch.dof, c);
    rho.init_external_dof(ch.dof, "rho");
    rho = 1.0;
    user_intf_init(user);
    time_scheme.init(3);
    chkp.tlag = time.tlag.data();
    chkp.dtlag = time.dtlag.data();
    numerics = json_file::parse(R"({"dealias": false})");
    numerics["polynomial_order"] = lx - 1;
  }
  ~scalar_box() {
    vork_scratch_registry.free();
    vork_registry.free();
  }

  /// Sets `s` up from `params` (defaults written back) and returns the log it wrote.
  std::string build(scalar_scheme_t& s, json_file& params) {
    no_defaults_guard nd(false);
    log_capture log;
    s.init(ch.msh, coef, ch.gs, params, numerics, user, chkp,
           lag_u, lag_v, lag_w,
           time_scheme, rho);
    return log.finish();
  }

  /// The same through the holder and the factory.
  std::string build_wrapper(scalar_scheme_wrapper_t& holder, json_file& params) {
    no_defaults_guard nd(false);
    log_capture log;
    holder.init(ch.msh, coef, ch.gs, params, numerics, user, chkp, lag_u, lag_v, lag_w,
                time_scheme, rho);
    return log.finish();
  }

  field_series_t lag_u, lag_v, lag_w;
};

/// True when every one of the n values of f equals a (bit for bit).
inline bool all_equal(const field_t& f, double a) {
  for (int32_t i = 0; i < f.size(); ++i)
    if (f.x()[i] != a) return false;
  return true;
}

}  // namespace vork::test
