#pragma once
// The Rayleigh-Benard cell in free-fall units (Ra 1725, Pr 1: Re = sqrt(Ra / Pr), Pe =
// sqrt(Ra Pr), buoyancy +T in y): the box 2.016 x 1 (one wavelength of the critical mode, x
// periodic, z periodic with one element layer) of 4 x 4 x 1 elements, rigid no-slip plates at
// y = 0 (T = 1) and y = 1 (T = 0), started at rest from the conduction state T = 1 - y plus
// `amplitude` sin(pi y) cos(2 pi x / 2.016). Runs through the case set-up, with the kinetic
// energy recorded after every step. Shared by the coupling test and bench/rayleigh_benard.cpp;
// needs only the library.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "common/time_state.hpp"
#include "common/vork.hpp"
#include "field/field_list.hpp"
#include "math/math.hpp"
#include "re2_file_bytes.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/dofmap.hpp"

namespace vork::test::rayleigh_benard {

inline constexpr double ra = 1725.0;
inline constexpr double pr = 1.0;
inline constexpr double width = 2.016;
inline constexpr double pi = 3.14159265358979323846;

struct run_t {
  int time_order = 2;
  double dt = 0.1;            // the step (with `ramp`, the largest step)
  double end_time = 10.0;
  bool ramp = false;          // start at dt / 100 and grow by 1.2 per step up to dt
  double amplitude = 1e-3;    // of the temperature perturbation
  double tolerance = 1e-12;   // absolute, of every solver
};

struct result_t {
  std::vector<double> t, energy;  // after every step: time, kinetic energy per volume
  std::vector<double> u, v, temp, mass;  // this rank's fields at the end, and its mass matrix
  double end_time = 0.0;
};

namespace detail {
inline double amplitude = 1e-3;
inline case_t* running = nullptr;
inline result_t* recording = nullptr;

inline void ic(std::string_view, field_list_t& fields) {
  for (int32_t c = 0; c < fields.size(); ++c) {
    field_t& f = *fields.get_by_index(c);
    const dofmap_t& d = *f.dof();
    for (int32_t i = 0; i < f.size(); ++i)
      f.x()[i] = fields.size() > 1 ? 0.0
                                   : 1.0 - d.y[i] + amplitude * std::sin(pi * d.y[i]) *
                                                        std::cos(2.0 * pi * d.x[i] / width);
  }
}

// Kinetic energy per volume of the running case, after each step.
inline void record(time_state_t& time) {
  const fluid_scheme_base_t& f = *running->fluid;
  const int32_t n = f.dofmap.size();
  const double* B = f.coef.B.data();
  double e[2] = {0.0, 0.0};
  for (int32_t i = 0; i < n; ++i) {
    const double a = f.u->x()[i], b = f.v->x()[i], c = f.w->x()[i];
    e[0] += 0.5 * B[i] * (a * a + b * b + c * c);
    e[1] += B[i];
  }
  MPI_Allreduce(MPI_IN_PLACE, e, 2, MPI_DOUBLE, MPI_SUM, vork_comm);
  recording->t.push_back(time.t);
  recording->energy.push_back(e[0] / e[1]);
}
}  // namespace detail

/// Writes the cell's mesh (rank 0), plates in labeled zones 1 (y = 0) and 2 (y = 1). Collective.
inline void write_mesh(const std::string& path) {
  re2_spec_t spec;
  spec.els = box_elements(4, 4, 1);
  for (re2_el_t& e : spec.els)
    for (int v = 0; v < 8; ++v) {
      e.x[v] *= width / 4.0;
      e.y[v] *= 0.25;
      e.z[v] *= width / 4.0;
    }
  spec.bcs = periodic_box_bcs(4, 4, 1, {true, false, true});
  for (int i = 0; i < 4; ++i) {
    spec.bcs->push_back({double(1 + i), 1, {0, 0, 0, 0, 1}, "EXO"});
    spec.bcs->push_back({double(13 + i), 3, {0, 0, 0, 0, 2}, "EXO"});
  }
  if (pe_rank == 0) write_file_bytes(path, re2_bytes(spec));
  MPI_Barrier(vork_comm);
}

inline void fresh_registries() {
  vork_registry.free();
  vork_registry.init();
  vork_scratch_registry.free();
  vork_scratch_registry.init();
}

/// One run of the cell on the mesh of write_mesh, order 7, outputs into `out`. Collective.
inline result_t run(const std::string& mesh, const std::string& out, const run_t& r) {
  fresh_registries();
  result_t res;
  case_t c;
  detail::amplitude = r.amplitude;
  detail::running = &c;
  detail::recording = &res;
  c.user.initial_conditions = &detail::ic;
  c.user.compute = &detail::record;
  char tol_text[32];
  std::snprintf(tol_text, sizeof tol_text, "%.17g", r.tolerance);
  const std::string tol = tol_text;
  const std::string solver = R"({"type": "cg", "preconditioner": {"type": "jacobi"},
      "absolute_tolerance": )" + tol + R"(, "max_iterations": 2000})";
  json_file j = json_file::parse(R"({"case": {"mesh_file": ")" + mesh +
                                 R"(", "output_directory": ")" + out + R"(",
    "output_checkpoints": false, "output_at_end": false,
    "time": {"end_time": 1.0, "timestep": 0.1},
    "numerics": {"polynomial_order": 7, "dealias": false},
    "fluid": {"scheme": "pnpn", "initial_condition": {"type": "user"},
      "velocity_solver": )" + solver + R"(,
      "pressure_solver": {"type": "gmres", "preconditioner": {"type": "hsmg"},
                          "absolute_tolerance": )" + tol + R"(, "max_iterations": 2000,
                          "projection_space_size": 8},
      "boundary_conditions": [{"type": "no_slip", "zone_indices": [1, 2]}],
      "source_terms": [{"type": "boussinesq", "scalar_field": "temperature",
                        "reference_value": 0.0, "beta": 1.0, "g": [0.0, -1.0, 0.0]}],
      "output_control": "never"},
    "scalar": {"name": "temperature", "initial_condition": {"type": "user"},
      "solver": )" + solver + R"(,
      "boundary_conditions": [{"type": "dirichlet", "value": 1.0, "zone_indices": [1]},
                              {"type": "dirichlet", "value": 0.0, "zone_indices": [2]}]}}})");
  json_file& cs = j["case"];
  cs["fluid"]["Re"] = std::sqrt(ra / pr);
  cs["scalar"]["Pe"] = std::sqrt(ra * pr);
  cs["numerics"]["time_order"] = r.time_order;
  cs["time"]["end_time"] = r.end_time;
  cs["time"]["timestep"] = r.ramp ? r.dt / 100.0 : r.dt;
  if (r.ramp) {
    json_file& t = cs["time"];
    t["variable_timestep"] = true;
    t["target_cfl"] = 1000.0;
    t["max_dt_increase_factor"] = 1.2;
    t["cfl_deviation_tolerance"] = 0.0;
    t["max_timestep"] = r.dt;
  }
  case_init_from_json(c, j);
  vork_solve(c);
  res.end_time = c.time.t;
  const int32_t n = c.fluid->dofmap.size();
  const field_t& s = vork_registry.get_field_by_name("temperature");
  res.u.assign(c.fluid->u->x(), c.fluid->u->x() + n);
  res.v.assign(c.fluid->v->x(), c.fluid->v->x() + n);
  res.temp.assign(s.x(), s.x() + n);
  res.mass.assign(c.fluid->coef.B.data(), c.fluid->coef.B.data() + n);
  detail::running = nullptr;
  detail::recording = nullptr;
  case_free(c);
  fresh_registries();
  return res;
}

/// The growth rate of the kinetic energy's amplitude, (1/2) d ln E / dt, between the first
/// recorded times at or after t0 and t1.
inline double growth_rate(const result_t& r, double t0, double t1) {
  size_t a = 0, b = 0;
  while (a + 1 < r.t.size() && r.t[a] < t0 - 1e-9) ++a;
  while (b + 1 < r.t.size() && r.t[b] < t1 - 1e-9) ++b;
  return 0.5 * std::log(r.energy[b] / r.energy[a]) / (r.t[b] - r.t[a]);
}

}  // namespace vork::test::rayleigh_benard
