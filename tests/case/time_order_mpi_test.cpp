// Orders in time of whole runs against exact solutions, through the case set-up with user hooks
// for the initial condition, the wall values and the source terms: the 2-D Taylor-Green vortex
// at Re 10 in the box [0.5, 2.5] x [0.25, 2.25] (3 x 3 x 1 elements, z periodic), walled (the
// walls cut the vortex cells, so n . curl curl u is not zero there) or periodic and forced with
// an amplitude that varies in time; a scalar with a time-dependent source on a frozen flow; and
// the vortex advecting a scalar that drives it through the Boussinesq term, and the
// Rayleigh-Benard cell between rigid plates. The step ramps from
// dt_max / 100 by 1.2 per step, so the start-up at lower order leaves no error of its own and
// halving dt_max halves every step.
#include <gtest/gtest.h>
#include <mpi.h>

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "common/time_state.hpp"
#include "common/vork.hpp"
#include "field/field_list.hpp"
#include "io/shared_dir_fixture.hpp"
#include "math/math.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "scalar/scalar_scheme.hpp"
#include "sem/dofmap.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/rayleigh_benard.hpp"
#include "support/re2_file_bytes.hpp"

using namespace vork;
using namespace vork::test;

namespace {

constexpr double PI = 3.14159265358979323846;
double k = 1.0;  // wave number of the vortex: 1 with walls, pi in the periodic box of width 2
constexpr double nu = 0.1;  // Re 10
constexpr double lambda = 0.1;
constexpr double g_x = 0.5;  // Boussinesq: f_x = -beta g_x (T - 0), beta = 1

// What the hooks of the current run describe.
enum class flow_t { decaying, forced, coupled, frozen };
flow_t flow = flow_t::decaying;

// Amplitude of the vortex and its rate of change.
double amplitude(double t) {
  switch (flow) {
    case flow_t::decaying:
      return std::exp(-2.0 * nu * k * k * t);
    case flow_t::forced:
    case flow_t::coupled: {
      const double c = 1.0 - std::cos(PI * t);
      return 1.0 + 0.5 * c * c;
    }
    case flow_t::frozen:
      return 0.0;
  }
  return 0.0;
}
double amplitude_rate(double t) {
  if (flow == flow_t::decaying) return -2.0 * nu * k * k * amplitude(t);
  if (flow == flow_t::frozen) return 0.0;
  return (1.0 - std::cos(PI * t)) * PI * std::sin(PI * t);
}

// The scalar: T = B(t) cos(k x) advected by the vortex, or T = x sin(pi t) + y (1 - cos(pi t))
// on a flow at rest (linear in space: only the steps in time err).
double scalar_exact(double x, double y, double t) {
  if (flow == flow_t::frozen) return x * std::sin(PI * t) + y * (1.0 - std::cos(PI * t));
  return std::sin(PI * t / 2.0) * std::cos(k * x);
}
double scalar_source(double x, double y, double t) {
  if (flow == flow_t::frozen) return PI * (x * std::cos(PI * t) + y * std::sin(PI * t));
  const double b = std::sin(PI * t / 2.0), db = 0.5 * PI * std::cos(PI * t / 2.0);
  // dT/dt + u . grad T - lambda lap T, u = A sin(kx) cos(ky).
  return db * std::cos(k * x) - k * amplitude(t) * b * std::sin(k * x) * std::sin(k * x) *
                                     std::cos(k * y) +
         lambda * k * k * b * std::cos(k * x);
}

double u_exact(double x, double y, double t) { return std::sin(k * x) * std::cos(k * y) * amplitude(t); }
double v_exact(double x, double y, double t) { return -std::cos(k * x) * std::sin(k * y) * amplitude(t); }
double p_exact(double x, double y, double t) {
  const double a = amplitude(t);
  double p = 0.25 * (std::cos(2.0 * k * x) + std::cos(2.0 * k * y)) * a * a;
  // The buoyancy -g_x T in x is a gradient: the pressure takes it.
  if (flow == flow_t::coupled) p -= g_x * std::sin(PI * t / 2.0) * std::sin(k * x) / k;
  return p;
}

// Fills fields 0..2 (and 3 when there) with u, v, w, p at time t, or the one field with T.
void fill(field_list_t& fields, double t, bool pressure) {
  if (fields.size() == 1) {
    field_t& f = *fields.get_by_index(0);
    const dofmap_t& d = *f.dof();
    for (int32_t i = 0; i < f.size(); ++i) f.x()[i] = scalar_exact(d.x[i], d.y[i], t);
    return;
  }
  for (int32_t c = 0; c < fields.size(); ++c) {
    field_t& f = *fields.get_by_index(c);
    const dofmap_t& d = *f.dof();
    for (int32_t i = 0; i < f.size(); ++i) {
      const double x = d.x[i], y = d.y[i];
      f.x()[i] = c == 0 ? u_exact(x, y, t) : c == 1 ? v_exact(x, y, t)
                 : c == 2 ? 0.0 : pressure ? p_exact(x, y, t) : 0.0;
    }
  }
}

void exact_ic(std::string_view, field_list_t& fields) { fill(fields, 0.0, true); }
void exact_walls(field_list_t& fields, bc_t&, const time_state_t& time) {
  fill(fields, time.t, false);
}
void exact_source(std::string_view, field_list_t& rhs, const time_state_t& time) {
  const double t = time.t;
  const dofmap_t& d = *rhs.get_by_index(0)->dof();
  if (rhs.size() == 1) {
    double* f = rhs.x(0);
    for (int32_t i = 0; i < rhs.item_size(0); ++i) f[i] = scalar_source(d.x[i], d.y[i], t);
    return;
  }
  // The vortex shape times A' + 2 nu k^2 A; the advection term is balanced by the pressure.
  const double a = amplitude_rate(t) + 2.0 * nu * k * k * amplitude(t);
  for (int32_t i = 0; i < rhs.item_size(0); ++i) {
    const double x = d.x[i], y = d.y[i];
    rhs.x(0)[i] = a * std::sin(k * x) * std::cos(k * y);
    rhs.x(1)[i] = -a * std::cos(k * x) * std::sin(k * y);
  }
}

using rayleigh_benard::fresh_registries;

// The box [0.5, 2.5] x [0.25, 2.25] x [0, 2/3] of 3 x 3 x 1 elements, z periodic; x and y walls
// in labeled zone 1, or periodic too.
void write_box(const std::string& path, bool walls) {
  re2_spec_t spec;
  spec.els = box_elements(3, 3, 1);
  const double h = 2.0 / 3.0;
  for (re2_el_t& e : spec.els)
    for (int v = 0; v < 8; ++v) {
      e.x[v] = 0.5 + h * e.x[v];
      e.y[v] = 0.25 + h * e.y[v];
      e.z[v] = h * e.z[v];
    }
  spec.bcs = periodic_box_bcs(3, 3, 1, {!walls, !walls, true});
  if (walls) {
    const auto el = [](int i, int j) { return double(1 + i + 3 * j); };
    for (int j = 0; j < 3; ++j) {
      spec.bcs->push_back({el(0, j), 4, {0, 0, 0, 0, 1}, "EXO"});
      spec.bcs->push_back({el(2, j), 2, {0, 0, 0, 0, 1}, "EXO"});
    }
    for (int i = 0; i < 3; ++i) {
      spec.bcs->push_back({el(i, 0), 1, {0, 0, 0, 0, 1}, "EXO"});
      spec.bcs->push_back({el(i, 2), 3, {0, 0, 0, 0, 1}, "EXO"});
    }
  }
  if (pe_rank == 0) write_file_bytes(path, re2_bytes(spec));
  MPI_Barrier(vork_comm);
}

struct errors_t {
  double u = 0.0, p = 0.0, s = 0.0;  // L2 norms (mass-weighted, over the box's volume)
  std::vector<double> fu, fv, fp, fs;  // this rank's u, v, p (mean removed) and scalar
  std::vector<double> mass;            // this rank's mass matrix
  std::string log;
};

struct run_t {
  flow_t flow = flow_t::decaying;
  bool walls = true;
  int time_order = 3;
  double dt_max = 0.1;
  double end_time = 1.0;
  int lx = 10;
  bool oifs = false;
  bool ramp = true;  // false: a cold start at the fixed step dt_max
};

errors_t run(const std::string& mesh, const std::string& out, const run_t& r) {
  flow = r.flow;
  k = r.walls ? 1.0 : PI;
  fresh_registries();
  case_t c;
  c.user.initial_conditions = &exact_ic;
  c.user.dirichlet_conditions = &exact_walls;
  c.user.source_term = &exact_source;
  const bool has_scalar = r.flow == flow_t::coupled || r.flow == flow_t::frozen;
  const std::string solver = R"({"type": "cg", "preconditioner": {"type": "jacobi"},
                                 "absolute_tolerance": 1e-13, "max_iterations": 2000})";
  json_file j = json_file::parse(R"({"case": {"mesh_file": ")" + mesh +
                                 R"(", "output_directory": ")" + out + R"(",
    "output_checkpoints": false,
    "time": {"end_time": 1.0, "variable_timestep": true, "target_cfl": 1000.0,
             "max_dt_increase_factor": 1.2, "cfl_deviation_tolerance": 0.0},
    "numerics": {"polynomial_order": 9, "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 10.0, "initial_condition": {"type": "user"},
      "velocity_solver": )" + solver + R"(,
      "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-12, "max_iterations": 2000,
                          "projection_space_size": 8},
      "output_control": "never"}}})");
  json_file& cs = j["case"];
  cs["time"]["end_time"] = r.end_time;
  cs["time"]["timestep"] = r.dt_max / 100.0;
  cs["time"]["max_timestep"] = r.dt_max;
  if (!r.ramp)
    cs["time"] = json_file{{"end_time", r.end_time}, {"timestep", r.dt_max}};
  cs["numerics"]["time_order"] = r.time_order;
  cs["numerics"]["polynomial_order"] = r.lx - 1;
  cs["numerics"]["oifs"] = r.oifs;
  json_file& fl = cs["fluid"];
  if (r.walls)
    fl["boundary_conditions"] =
        json_file::parse(R"([{"type": "user_velocity", "zone_indices": [1]}])");
  if (r.flow == flow_t::forced || r.flow == flow_t::coupled)
    fl["source_terms"] = json_file::parse(R"([{"type": "user"}])");
  if (r.flow == flow_t::coupled)
    fl["source_terms"].push_back(json_file::parse(
        R"({"type": "boussinesq", "scalar_field": "temperature", "reference_value": 0.0,
            "beta": 1.0, "g": [0.5, 0.0, 0.0]})"));
  if (r.flow == flow_t::frozen) fl["freeze"] = true;
  if (has_scalar) {
    json_file s = json_file::parse(R"({"name": "temperature", "lambda": 0.1, "cp": 1.0,
        "initial_condition": {"type": "user"}, "source_terms": [{"type": "user"}]})");
    s["solver"] = json_file::parse(solver);
    if (r.walls)
      s["boundary_conditions"] =
          json_file::parse(R"([{"type": "user_dirichlet", "zone_indices": [1]}])");
    cs["scalar"] = s;
  }
  log_capture cap;
  case_init_from_json(c, j);
  vork_solve(c);
  errors_t e;
  e.log = cap.finish();
  const double t = c.time.t;
  const dofmap_t& d = c.fluid->dofmap;
  const int32_t n = d.size();
  const double* B = c.fluid->coef.B.data();
  const double volume = glsum(B, n);
  std::vector<double> du(static_cast<size_t>(n)), dp(du.size()), ds(du.size());
  double du2 = 0.0, dp_mean = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = d.x[i], y = d.y[i];
    const double eu = c.fluid->u->x()[i] - u_exact(x, y, t);
    const double ev = c.fluid->v->x()[i] - v_exact(x, y, t);
    const double ew = c.fluid->w->x()[i];
    du2 += B[i] * (eu * eu + ev * ev + ew * ew);
    dp[static_cast<size_t>(i)] = c.fluid->p->x()[i] - p_exact(x, y, t);
    dp_mean += B[i] * dp[static_cast<size_t>(i)];
  }
  MPI_Allreduce(MPI_IN_PLACE, &du2, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &dp_mean, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  dp_mean /= volume;  // the pressure is known up to a constant
  double dp2 = 0.0, ds2 = 0.0;
  const field_t* s = has_scalar ? &vork_registry.get_field_by_name("temperature") : nullptr;
  double p_mean = 0.0;
  for (int32_t i = 0; i < n; ++i) p_mean += B[i] * c.fluid->p->x()[i];
  MPI_Allreduce(MPI_IN_PLACE, &p_mean, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  p_mean /= volume;
  e.fu.assign(c.fluid->u->x(), c.fluid->u->x() + n);
  e.fv.assign(c.fluid->v->x(), c.fluid->v->x() + n);
  e.mass.assign(B, B + n);
  for (int32_t i = 0; i < n; ++i) e.fp.push_back(c.fluid->p->x()[i] - p_mean);
  for (int32_t i = 0; i < n; ++i) {
    if (s != nullptr) e.fs.push_back(s->x()[i]);
    const double q = dp[static_cast<size_t>(i)] - dp_mean;
    dp2 += B[i] * q * q;
    if (s != nullptr) {
      const double es = s->x()[i] - scalar_exact(d.x[i], d.y[i], t);
      ds2 += B[i] * es * es;
    }
  }
  MPI_Allreduce(MPI_IN_PLACE, &dp2, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &ds2, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  e.u = std::sqrt(du2 / volume);
  e.p = std::sqrt(dp2 / volume);
  e.s = std::sqrt(ds2 / volume);
  EXPECT_NEAR(t, r.end_time, 1e-12);
  case_free(c);
  fresh_registries();
  return e;
}

// The L2 norm of the difference of two runs' fields (mass-weighted, over the volume).
double difference(const std::vector<double>& a, const std::vector<double>& b,
                  const std::vector<double>& mass) {
  double d2 = 0.0, v = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    d2 += mass[i] * (a[i] - b[i]) * (a[i] - b[i]);
    v += mass[i];
  }
  MPI_Allreduce(MPI_IN_PLACE, &d2, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &v, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  return std::sqrt(d2 / v);
}

// Runs at dt_max, dt_max / 2, ... (`runs` of them). The orders come from the errors against
// the exact solution, and (self-convergence, free of the error in space) from the differences
// of neighbouring runs; for each the smallest order over the table.
struct table_t {
  std::vector<errors_t> e;
  double u = 1e9, p = 1e9, s = 1e9;           // from the errors
  double self_u = 1e9, self_p = 1e9, self_s = 1e9;  // from the differences
};

table_t convergence(const std::string& mesh, const std::string& out, run_t r, int runs) {
  table_t t;
  for (int i = 0; i < runs; ++i) {
    t.e.push_back(run(mesh, out, r));
    r.dt_max /= 2.0;
  }
  std::string rows;
  auto order = [](double a, double b) { return std::log2(a / b); };
  std::vector<std::array<double, 3>> d;
  for (size_t i = 1; i < t.e.size(); ++i) {
    const errors_t &a = t.e[i - 1], &b = t.e[i];
    t.u = std::min(t.u, order(a.u, b.u));
    t.p = std::min(t.p, order(a.p, b.p));
    t.s = std::min(t.s, order(a.s, b.s));
    d.push_back({std::hypot(difference(a.fu, b.fu, a.mass), difference(a.fv, b.fv, a.mass)),
                 difference(a.fp, b.fp, a.mass), difference(a.fs, b.fs, a.mass)});
  }
  for (size_t i = 1; i < d.size(); ++i) {
    t.self_u = std::min(t.self_u, order(d[i - 1][0], d[i][0]));
    t.self_p = std::min(t.self_p, order(d[i - 1][1], d[i][1]));
    t.self_s = std::min(t.self_s, order(d[i - 1][2], d[i][2]));
  }
  for (size_t i = 0; i < t.e.size(); ++i) {
    const errors_t& e = t.e[i];
    char line[240];
    std::snprintf(line, sizeof line, " u %.3e p %.3e s %.3e", e.u, e.p, e.s);
    rows += line;
    if (i < d.size()) {
      std::snprintf(line, sizeof line, "  | diff u %.3e p %.3e s %.3e", d[i][0], d[i][1], d[i][2]);
      rows += line;
    }
    rows += "\n";
    const size_t at = e.log.find("Viscous pressure term");
    if (at != std::string::npos) rows += e.log.substr(at, 120) + "\n";
  }
  if (pe_rank == 0) std::printf("%s", rows.c_str());
  return t;
}

class TimeOrder : public shared_dir_t {
 protected:
  void SetUp() override {
    shared_dir_t::SetUp();
    ensure_mpi_types();
  }
};

}  // namespace

// At time_order 3 the viscous (curl-curl) part of the pressure condition is extrapolated at
// third order below the viscous limit nu dt / dx^2 = 1 at the walls (the walled vortex, forced,
// order 7: 0.98 at dt_max 0.0125), and third order holds in p and nearly in u; at second order
// (the fixed cap before) p converged at 1.9. Above the limit the step says it takes second
// order.
TEST_F(TimeOrder, WalledVortexIsThirdOrderBelowTheViscousLimit) {
  const std::string mesh = path("walled.re2");
  write_box(mesh, true);
  run_t r;
  r.flow = flow_t::forced;
  r.lx = 8;
  r.dt_max = 0.0125;
  const table_t t = convergence(mesh, path("out"), r, 4);
  EXPECT_GE(t.p, 2.8);
  EXPECT_GE(t.u, 2.7);
  EXPECT_LT(t.e.back().u, 1e-7);
  for (const errors_t& e : t.e) {
    if (pe_rank != 0) break;  // the log is rank 0's
    EXPECT_NE(e.log.find("Viscous pressure term extrapolated at order 3: nu dt / dx^2 at the "
                         "walls is"),
              std::string::npos);
    EXPECT_EQ(e.log.find("extrapolated at order 2"), std::string::npos);
  }
  r.dt_max = 0.05;
  r.end_time = 0.3;
  const errors_t above = run(mesh, path("out"), r);
  if (pe_rank == 0) {
    EXPECT_NE(above.log.find("Viscous pressure term extrapolated at order 2: nu dt / dx^2 at "
                             "the walls is"),
              std::string::npos)
        << above.log;
  }
}

// Every source term stands for the level the step extrapolates from and is evaluated at its
// time: the periodic vortex forced with an amplitude 1 + (1 - cos pi t)^2 / 2 and a scalar with
// a time-dependent source on a flow at rest converge at the time order (evaluated at the new
// time, both converged at first order at time_order 2 and 3; the scalar at 1 at every order).
TEST_F(TimeOrder, SourceTermsConvergeAtTheTimeOrder) {
  const std::string walled = path("walled.re2"), periodic = path("periodic.re2");
  write_box(walled, true);
  write_box(periodic, false);
  for (int order = 1; order <= 3; ++order) {
    SCOPED_TRACE("time_order " + std::to_string(order));
    run_t forced;
    forced.flow = flow_t::forced;
    forced.walls = false;
    forced.time_order = order;
    forced.lx = 8;
    forced.dt_max = 0.05;
    // The vortex at order 7 errs by 4e-5 in space: the differences of neighbouring runs give
    // the order in time.
    const table_t f = convergence(periodic, path("out"), forced, 4);
    EXPECT_GE(f.self_u, order - 0.2);
    EXPECT_GE(f.self_p, order - 0.2);
    run_t scalar;
    scalar.flow = flow_t::frozen;
    scalar.time_order = order;
    scalar.lx = 4;
    scalar.dt_max = 0.08;
    const table_t s = convergence(walled, path("out"), scalar, 4);
    EXPECT_GE(s.s, order - 0.2);
  }
}

// A cold start at a fixed step: the first two steps run at orders 1 and 2, and the error of the
// first (O(dt^2)) is never damped, so time_order 3 converges at second order on a solution
// whose start is not at rest in time (the scalar x sin(pi t) + y (1 - cos(pi t))); the ramp
// of the other runs, from dt / 100 by 1.2 per step, keeps third order.
TEST_F(TimeOrder, ColdStartAtAFixedStepIsSecondOrderAtTimeOrder3) {
  const std::string walled = path("walled.re2");
  write_box(walled, true);
  run_t scalar;
  scalar.flow = flow_t::frozen;
  scalar.time_order = 3;
  scalar.lx = 4;
  scalar.dt_max = 0.1;  // 10 to 80 steps
  scalar.ramp = false;
  const table_t cold = convergence(walled, path("out"), scalar, 4);
  EXPECT_GE(cold.s, 1.8);
  EXPECT_LE(cold.s, 2.3);
  scalar.ramp = true;
  scalar.dt_max = 0.08;
  const table_t ramped = convergence(walled, path("out"), scalar, 4);
  EXPECT_GE(ramped.s, 2.8);
}

// The scalar steps after the fluid and advects with the velocity of the level the step started
// from; the fluid's buoyancy reads the scalar of that level. The vortex advecting the scalar
// that drives it converges at the time order in u, p and the scalar (at first order when the
// scalar advected with the new velocity).
TEST_F(TimeOrder, BoussinesqCouplingConvergesAtTheTimeOrder) {
  const std::string mesh = path("periodic.re2");
  write_box(mesh, false);
  for (int order = 2; order <= 3; ++order) {
    SCOPED_TRACE("time_order " + std::to_string(order));
    run_t r;
    r.flow = flow_t::coupled;
    r.walls = false;
    r.time_order = order;
    r.lx = 8;
    r.dt_max = 0.05;
    const table_t t = convergence(mesh, path("out"), r, 4);
    EXPECT_GE(t.self_u, order - 0.2);
    EXPECT_GE(t.self_p, order - 0.2);
    EXPECT_GE(t.self_s, order - 0.2);
  }
}

// The Rayleigh-Benard cell at Ra 1725 (rigid plates, from rest in the conduction state plus a
// temperature perturbation of 0.1) to t = 5, while the start-up transient still moves, with
// the fixed steps 0.05, 0.025, 0.0125: velocity and temperature converge at 1.9 at time_order
// 2 and 3, and the last two runs agree to 1.3e-4 of |u| (with the scalar advected by the new
// velocity: 0.94 at both orders, 3.6e-3 apart). Time_order 3 is second order here: the first
// steps are at lower order, and at these steps nu dt / dx^2 at the walls is above 1 (it is
// below from dt 0.0027 on), where the pressure's viscous term is extrapolated at second
// order. bench/rayleigh_benard measures the growth rate of the mode over the long run.
TEST_F(TimeOrder, RayleighBenardCouplingConvergesAtTheTimeOrder) {
  namespace rb = rayleigh_benard;
  const std::string mesh = path("cell.re2");
  rb::write_mesh(mesh);
  for (int order = 2; order <= 3; ++order) {
    SCOPED_TRACE("time_order " + std::to_string(order));
    std::vector<rb::result_t> runs;
    for (const double dt : {0.05, 0.025, 0.0125}) {
      rb::run_t r;
      r.time_order = order;
      r.dt = dt;
      r.end_time = 5.0;
      r.amplitude = 0.1;
      r.tolerance = 1e-10;
      runs.push_back(rb::run(mesh, path("out"), r));
      EXPECT_NEAR(runs.back().end_time, 5.0, 1e-12);
    }
    const auto diff = [&](size_t i, std::vector<double> rb::result_t::*f) {
      return difference(runs[i].*f, runs[i + 1].*f, runs[i].mass);
    };
    const std::vector<double> zero(runs[0].u.size(), 0.0);
    const double size_u = std::hypot(difference(runs[2].u, zero, runs[2].mass),
                                     difference(runs[2].v, zero, runs[2].mass));
    const double du0 = std::hypot(diff(0, &rb::result_t::u), diff(0, &rb::result_t::v));
    const double du1 = std::hypot(diff(1, &rb::result_t::u), diff(1, &rb::result_t::v));
    const double dt0 = diff(0, &rb::result_t::temp), dt1 = diff(1, &rb::result_t::temp);
    if (pe_rank == 0)
      std::printf("time_order %d: diff u %.3e %.3e (order %.2f, |u| %.3e), T %.3e %.3e "
                  "(order %.2f)\n",
                  order, du0, du1, std::log2(du0 / du1), size_u, dt0, dt1,
                  std::log2(dt0 / dt1));
    EXPECT_GE(std::log2(du0 / du1), 1.8);
    EXPECT_GE(std::log2(dt0 / dt1), 1.8);
    EXPECT_LT(du1, 1e-3 * size_u);
  }
}
