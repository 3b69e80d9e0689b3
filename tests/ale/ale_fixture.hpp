#pragma once
// A moving-mesh manager on the labeled box (2 x 1 x 1 elements of 2 points: zones 1 x-,
// 2 x+, 3 y-, 4 y+, 5 z-, 6 z+) with fresh registries, and the case it is set up from. The
// manager records the operations the set-up calls through its dynamic type.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ale/ale_manager.hpp"
#include "common/checkpoint.hpp"
#include "fluid/scheme_fixture.hpp"
#include "sem/coef.hpp"
#include "support/coef_fixture.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"
#include "support/vmsh_box.hpp"
#include "user_intf.hpp"

namespace vork::test {

/// The geometric factors of this rank's share of the labeled box of nx x ny x nz elements
/// with lx points per direction. Collective.
struct labeled_box_coef {
  coef_chain ch;
  coef_t coef;
  labeled_box_coef(int32_t nx, int32_t ny, int32_t nz, int32_t lx) {
    vmsh_box_mesh(ch.msh, nx, ny, nz);
    ch.build(lx);
    coef.init_all(ch.gs);
  }
};

/// The manager with the four set-up calls recorded: "solve", "velocity", "preview" and
/// "checkpoint", and whether phi_total existed at the solve.
struct recording_ale_t : ale_manager_t {
  std::vector<std::string> calls;
  bool phi_total_at_solve = false;
  double phi_total_max = -1.0;
  void solve_base_mesh_displacement(coef_t&, json_file&, const ale_solver_params_t&) override {
    calls.push_back("solve");
    phi_total_at_solve = phi_total.allocated();
    if (phi_total_at_solve) {
      phi_total_max = 0.0;
      for (int32_t i = 0; i < phi_total.size(); ++i)
        phi_total_max = std::max(phi_total_max, std::abs(phi_total.x()[i]));
    }
  }
  void update_mesh_velocity(coef_t&, const time_state_t&) override {
    calls.push_back("velocity");
  }
  void mesh_preview(coef_t&, json_file&) override { calls.push_back("preview"); }
  void register_checkpoint_fields(coef_t&, chkp_t&) override { calls.push_back("checkpoint"); }
};

/// Zone 3 a moving no_slip, zones 1, 2, 4, 5, 6 fixed no_slip; body "a" on zone 3 with a
/// cheap_dist stiffening of gain 2. `patch` is merged into "case" (objects merge, arrays and
/// other values replace).
inline json_file ale_case(const char* patch = "{}") {
  json_file c = json_file::parse(R"({"case": {"fluid": {
    "boundary_conditions": [
      {"type": "no_slip", "zone_indices": [3], "moving": true},
      {"type": "no_slip", "zone_indices": [1, 2, 4, 5, 6]}],
    "ale": {"enabled": true, "bodies": [
      {"name": "a", "zone_indices": [3],
       "oscillation": {"amplitude": [0.0, 0.1, 0.0], "frequency": [0.0, 2.0, 0.0]},
       "stiff_geom": {"type": "cheap_dist", "gain": 2.0, "decay_profile": "gaussian",
                      "stiff_dist": 0.5}}]}}}})");
  c["case"].merge_patch(json_file::parse(patch));
  return c;
}

/// A manager of type M on the mesh `build_mesh` makes (collective), with a space of lx
/// points, fresh registries and the case it is set up from.
template <class M>
struct ale_case_box {
  fresh_registries reg;
  coef_chain ch;
  coef_t coef;
  user_t user;
  chkp_t chkp;
  json_file params;
  M ale;

  template <class F>
  ale_case_box(F build_mesh, int32_t lx) {
    build_mesh(ch.msh);
    ch.build(lx);
    coef.init_all(ch.gs);
    user_intf_init(user);
  }
  /// The manager set up from `c`; returns the log.
  std::string init(json_file c) {
    params = std::move(c);
    no_defaults_guard nd(false);
    scoped_env env;
    env.clear_log_variables();
    log_capture log;
    ale.init(coef, params, user, chkp);
    return log.finish();
  }
};

struct ale_box : ale_case_box<recording_ale_t> {
  ale_box() : ale_case_box([](mesh_t& m) { vmsh_box_mesh(m, 2, 1, 1); }, 2) {}
};

// The log lines from `first` on, without the indentation `first` has.
inline std::vector<std::string> lines_from(const std::string& log, const std::string& first) {
  std::vector<std::string> out;
  std::istringstream in(log);
  std::string line;
  std::size_t indent = std::string::npos;
  while (std::getline(in, line)) {
    if (indent == std::string::npos) {
      const std::size_t at = line.find(first);
      if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
      indent = at;
    }
    out.push_back(line.size() > indent ? line.substr(indent) : std::string());
  }
  return out;
}

// True when `want` appears as consecutive lines of `got`.
inline bool has_block(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  for (std::size_t i = 0; i + want.size() <= got.size(); ++i)
    if (std::equal(want.begin(), want.end(), got.begin() + i)) return true;
  return false;
}

}  // namespace vork::test
