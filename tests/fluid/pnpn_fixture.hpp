#pragma once
// A Pn/Pn scheme with its discretisation, velocity and pressure fields in place (the common
// set-up without solvers), ready for the boundary set-up; fresh registries for it. The mesh
// is the caller's and must outlive the fixture.
#include <array>
#include <functional>
#include <string>

#include "comm/comm.hpp"
#include "common/checkpoint.hpp"
#include "common/time_state.hpp"
#include "fluid/fluid_pnpn.hpp"
#include "fluid/scheme_fixture.hpp"
#include "mesh/linear_dist.hpp"
#include "simulation.hpp"
#include "support/box_mesh.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"
#include "time_step_controller.hpp"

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

/// A box of n[0] x n[1] x n[2] hexahedra on [lo, hi] per direction, split over the ranks.
/// Directions with periodic[d] set (at least 3 elements: edges are known by their end points)
/// join their two faces (the upper face's points take the
/// ids of the lower face's, worked out on each rank from the lattice); the faces of the
/// other directions are labeled zones 2d + 1 (lower) and 2d + 2 (upper), or only the zone
/// `only_zone` when it is given. `move`, when given, maps every vertex of the even lattice
/// to where it goes (periodic images must land a period apart). Collective.
inline void pnpn_box_mesh(mesh_t& msh, std::array<int32_t, 3> n, std::array<bool, 3> periodic,
                          std::array<double, 3> lo = {0.0, 0.0, 0.0},
                          std::array<double, 3> hi = {1.0, 1.0, 1.0}, int32_t only_zone = 0,
                          const std::function<std::array<double, 3>(std::array<double, 3>)>&
                              move = nullptr) {
  const linear_dist_t dist(n[0] * n[1] * n[2], pe_rank, pe_size, vork_comm);
  msh.init_nelv(3, dist.ip());
  auto id = [&](int32_t i, int32_t j, int32_t k) {
    return 1 + i + (n[0] + 1) * (j + (n[1] + 1) * k);
  };
  for (int32_t l = 0; l < dist.ip(); ++l) {
    const int32_t g = dist.start() + l;
    const int32_t c[3] = {g % n[0], (g / n[0]) % n[1], g / (n[0] * n[1])};
    point_t p[8];
    for (int v = 0; v < 8; ++v) {
      const int32_t ijk[3] = {c[0] + (v & 1), c[1] + ((v >> 1) & 1), c[2] + ((v >> 2) & 1)};
      double x[3];
      for (int d = 0; d < 3; ++d) x[d] = lo[d] + (hi[d] - lo[d]) * ijk[d] / n[d];
      if (move) {
        const std::array<double, 3> m = move({x[0], x[1], x[2]});
        for (int d = 0; d < 3; ++d) x[d] = m[d];
      }
      p[v] = point_t(x[0], x[1], x[2], id(ijk[0], ijk[1], ijk[2]));
    }
    msh.add_hex(l, g + 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  }
  // The periodic image of a vertex id: every periodic coordinate at its upper end wraps.
  auto image = [&](int32_t vid) {
    int32_t r = vid - 1;
    int32_t ijk[3];
    ijk[0] = r % (n[0] + 1);
    r /= n[0] + 1;
    ijk[1] = r % (n[1] + 1);
    ijk[2] = r / (n[1] + 1);
    for (int d = 0; d < 3; ++d)
      if (periodic[d] && ijk[d] == n[d]) ijk[d] = 0;
    return id(ijk[0], ijk[1], ijk[2]);
  };
  for (int32_t l = 0; l < dist.ip(); ++l) {
    const int32_t g = dist.start() + l;
    const int32_t c[3] = {g % n[0], (g / n[0]) % n[1], g / (n[0] * n[1])};
    for (int d = 0; d < 3; ++d) {
      const int32_t stride = d == 0 ? 1 : d == 1 ? n[0] : n[0] * n[1];
      if (!periodic[d]) {
        const auto labeled = [&](int32_t z) { return only_zone == 0 || only_zone == z; };
        if (c[d] == 0 && labeled(2 * d + 1)) msh.mark_labeled_facet(2 * d, l, 2 * d + 1);
        if (c[d] == n[d] - 1 && labeled(2 * d + 2))
          msh.mark_labeled_facet(2 * d + 1, l, 2 * d + 2);
        continue;
      }
      if (c[d] == 0) {
        const int32_t partner = g + (n[d] - 1) * stride;
        msh.mark_periodic_facet(2 * d, l, 2 * d + 1, partner + 1, msh.get_facet_ids(2 * d, l));
      }
      if (c[d] == n[d] - 1) {
        const int32_t partner = g - (n[d] - 1) * stride;
        tuple4_i4_t ids = msh.get_facet_ids(2 * d + 1, l);
        for (int32_t& v : ids.x) v = image(v);
        msh.mark_periodic_facet(2 * d + 1, l, 2 * d, partner + 1, ids);
        msh.apply_periodic_facet(2 * d + 1, l, 2 * d, partner + 1, ids);
      }
    }
  }
  msh.finalize();
}

/// A Pn/Pn case: time order 2, Re 100, unpreconditioned cg for both solvers at `tol`, no
/// dealiasing; `fluid` and `numerics` are merged into those objects.
inline json_file pnpn_run_case(int32_t lx, const char* fluid = "{}", const char* numerics = "{}",
                               double tol = 1e-12) {
  json_file c = json_file::parse(R"({"case": {"numerics": {"dealias": false, "time_order": 2},
    "fluid": {"Re": 100.0,
      "velocity_solver": {"type": "cg", "preconditioner": {"type": "ident"}},
      "pressure_solver": {"type": "cg", "preconditioner": {"type": "ident"}}}}})");
  c["case"]["numerics"]["polynomial_order"] = lx - 1;
  c["case"]["fluid"]["velocity_solver"]["absolute_tolerance"] = tol;
  c["case"]["fluid"]["pressure_solver"]["absolute_tolerance"] = tol;
  c["case"]["fluid"].merge_patch(json_file::parse(fluid));
  c["case"]["numerics"].merge_patch(json_file::parse(numerics));
  return c;
}

/// A Pn/Pn scheme set up by its own init, with the time state, checkpoint record and
/// controller a case would hand it, stepped as the loop does.
struct pnpn_run {
  fresh_registries reg;
  time_state_t time;
  chkp_t chkp;
  user_t user;
  json_file params;
  time_step_controller_t dt_controller;
  fluid_pnpn_t s;

  /// init on `msh` with lx points; returns the log.
  std::string init(mesh_t& msh, int32_t lx, json_file params_in, double dt = 0.01) {
    params = std::move(params_in);
    time.dt = dt;
    chkp.tlag = time.tlag.data();
    chkp.dtlag = time.dtlag.data();
    no_defaults_guard nd(false);
    user_intf_init(user);
    scoped_env env;
    env.clear_log_variables();
    log_capture log;
    s.init(msh, lx, params, user, chkp);
    return log.finish();
  }
  /// One step as the loop takes it: time advanced, coefficients set, the fluid's step.
  void step() {
    simulation_advance_time(time);
    s.time_coeffs->set_coeffs(time.dtlag.data());
    s.step(time, dt_controller);
  }
  /// `count` steps; returns their log.
  std::string steps(int32_t count) {
    scoped_env env;
    env.clear_log_variables();
    log_capture log;
    for (int32_t i = 0; i < count; ++i) step();
    return log.finish();
  }
};

}  // namespace vork::test
