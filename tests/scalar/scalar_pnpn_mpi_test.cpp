// The Pn/Pn scalar step: known solutions, the order of its parts, frozen scalars, strong
// values, restart, and the boundary-condition set-up checks on every rank.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "math/math.hpp"
#include "scalar/scalar_fixture.hpp"
#include "scalar/scalar_pnpn.hpp"
#include "simulation.hpp"
#include "time_step_controller.hpp"

using namespace vork;

namespace {

constexpr double pi = std::numbers::pi;

// Zones 1 and 2 (x = 0 and x = 2) held at 0, the other four without flux.
const char* sine_bcs = R"({"boundary_conditions": [
    {"type": "dirichlet", "value": 0.0, "zone_indices": [1, 2]},
    {"type": "neumann", "flux": 0.0, "zone_indices": [3, 4, 5, 6]}]})";
const char* no_flux_bcs = R"({"boundary_conditions": [
    {"type": "neumann", "flux": 0.0, "zone_indices": [1, 2, 3, 4, 5, 6]}]})";

json_file pnpn_params(const char* name, const char* extra) {
  json_file j = test::scalar_params(name, R"({"Pe": 10.0, "advection": false})");
  j["solver"]["absolute_tolerance"] = 1e-12;
  j.merge_patch(json_file::parse(extra));
  return j;
}

// Steps the scheme `steps` times with the step dt.
void run(test::scalar_box& box, scalar_pnpn_t& s, double dt, int steps) {
  box.time.dt = dt;
  for (int k = 0; k < steps; ++k) {
    simulation_advance_time(box.time, &box.time_scheme);
    ksp_monitor_t r;
    s.step(box.time, box.time_scheme, box.dt_controller, r);
    ASSERT_TRUE(r.converged) << k;
    ASSERT_EQ(r.name_view(), trim_trailing(s.name).substr(0, 18));
  }
}

// Largest difference from the decaying mode sin(pi x / 2) exp(-lambda (pi/2)^2 t), all ranks.
double sine_error(test::scalar_box& box, const field_t& s, double lambda, double t) {
  const double decay = std::exp(-lambda * (pi / 2) * (pi / 2) * t);
  double err = 0.0;
  for (int32_t i = 0; i < box.n; ++i)
    err = std::max(err, std::abs(s.x()[i] - std::sin(pi * box.ch.dof.x[i] / 2) * decay));
  return glmax(&err, 1);
}

void set_sine(test::scalar_box& box, scalar_pnpn_t& s) {
  for (int32_t i = 0; i < box.n; ++i) s.s->x()[i] = std::sin(pi * box.ch.dof.x[i] / 2);
  s.slag.set(*s.s);
}

}  // namespace

TEST(ScalarStep, ADiffusingModeDecaysAtItsExactRate) {
  std::vector<double> errors;
  for (const int steps : {10, 20}) {
    test::scalar_box box(7);
    scalar_pnpn_t s;
    json_file params = pnpn_params("s", sine_bcs);
    box.build(s, params);
    set_sine(box, s);
    s.validate();
    run(box, s, 0.1 / steps, steps);
    errors.push_back(sine_error(box, *s.s, 0.1, box.time.t));
  }
  EXPECT_LT(errors[1], 2e-6);
  EXPECT_GT(errors[0], 3.0 * errors[1]);  // the error falls with dt, at least at second order
}

TEST(ScalarStep, AUniformScalarStaysUniformWithAdvection) {
  test::scalar_box box;
  for (const char* c : {"u", "v"}) vork_registry.get_field_by_name(c) = c[0] == 'u' ? 1.0 : 0.5;
  scalar_pnpn_t s;
  json_file params = pnpn_params("s", no_flux_bcs);
  params["advection"] = true;
  box.build(s, params);
  *s.s = 0.7;
  s.slag.set(*s.s);
  run(box, s, 0.01, 2);
  // The step borrows its work fields: the scratch pool does not grow after the first steps.
  const int32_t entries = vork_scratch_registry.get_n_entries();
  run(box, s, 0.01, 3);
  EXPECT_EQ(vork_scratch_registry.get_n_entries(), entries);
  for (int32_t i = 0; i < box.n; ++i) ASSERT_NEAR(s.s->x()[i], 0.7, 1e-12) << i;
}

// The heat capacity weights the time derivative and the advection alike, in the difference
// and in the integration-factor step. Heat let in through x = 0 (flux 1, the far sides
// insulated) into a body at rest: at t = 0.25 the wall is at the semi-infinite solid's
// 2 / lambda sqrt(alpha t / pi), alpha = lambda / (rho cp). A ramp s = x carried by u = 1
// without conduction moves as x - t whatever cp is; both are exact in space and time but for
// the solid's truncation.
TEST(ScalarStep, HeatCapacityWeightsTheTimeDerivativeAndTheAdvection) {
  struct row {
    const char* what;
    bool ramp, oifs;
    double lambda, cp, want, tol;
  };
  const auto wall = [](double lambda, double cp) {
    return 2.0 / lambda * std::sqrt(lambda / cp * 0.25 / pi);
  };
  const std::vector<row> rows = {
      {"heated wall, lambda 2 cp 1", false, false, 2.0, 1.0, wall(2.0, 1.0), 0.001},
      {"heated wall, lambda 2 cp 2", false, false, 2.0, 2.0, wall(2.0, 2.0), 0.001},
      {"heated wall, lambda 1 cp 2", false, false, 1.0, 2.0, wall(1.0, 2.0), 0.001},
      {"heated wall, lambda 2 cp 2, oifs", false, true, 2.0, 2.0, wall(2.0, 2.0), 0.001},
      {"heated wall, lambda 1 cp 2, oifs", false, true, 1.0, 2.0, wall(1.0, 2.0), 0.001},
      {"carried ramp, cp 1", true, false, 0.0, 1.0, 0.0, 1e-9},
      {"carried ramp, cp 2", true, false, 0.0, 2.0, 0.0, 1e-9},
      {"carried ramp, cp 2, oifs", true, true, 0.0, 2.0, 0.0, 1e-9},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test::scalar_box box(5);
    box.numerics["oifs"] = r.oifs;
    vork_registry.get_field_by_name("u") = r.ramp ? 1.0 : 0.0;
    // The integration-factor step reads the flow's velocity history: steady here.
    field_series_t* lags[3] = {&box.lag_u, &box.lag_v, &box.lag_w};
    for (int c = 0; c < 3; ++c) {
      field_t& f = vork_registry.get_field_by_name(c == 0 ? "u" : c == 1 ? "v" : "w");
      lags[c]->init(f, 2);
      lags[c]->set(f);
    }
    json_file params = test::scalar_params("s", r.ramp ? no_flux_bcs : R"({"boundary_conditions": [
        {"type": "neumann", "flux": 1.0, "zone_indices": [1]},
        {"type": "neumann", "flux": 0.0, "zone_indices": [2, 3, 4, 5, 6]}]})");
    params["solver"]["absolute_tolerance"] = 1e-13;
    params["lambda"] = r.lambda;
    params["cp"] = r.cp;
    scalar_pnpn_t s;
    box.build(s, params);
    for (int32_t i = 0; i < box.n; ++i) s.s->x()[i] = r.ramp ? box.ch.dof.x[i] : 0.0;
    s.slag.set(*s.s);
    s.validate();
    run(box, s, 0.01, 25);
    double err = 0.0;
    for (int32_t i = 0; i < box.n; ++i) {
      const double x = box.ch.dof.x[i];
      if (r.ramp) {
        err = std::max(err, std::abs(s.s->x()[i] - (x - box.time.t)));
      } else if (x == 0.0) {
        err = std::max(err, std::abs(s.s->x()[i] - r.want));
      }
    }
    EXPECT_LT(glmax(&err, 1), r.tol);
  }
}

namespace {

int ext_calls = 0, bdf_calls = 0, oifs_calls = 0;
struct ext_spy final : rhs_maker_ext_t {
  void compute_scalar(field_t&, field_t&, double*, double, const double*, int32_t) const override {
    ++ext_calls;
  }
  void compute_fluid(field_t&, field_t&, field_t&, field_t&, field_t&, field_t&, double*,
                     double*, double*, double, const double*, int32_t) const override {}
};
struct bdf_spy final : rhs_maker_bdf_t {
  void compute_scalar(const field_series_t&, double*, const field_t&, const double*, double,
                      double, const double*, int32_t, int32_t) const override {
    ++bdf_calls;
  }
  void compute_fluid(const field_series_t&, const field_series_t&, const field_series_t&,
                     double*, double*, double*, const field_t&, const field_t&, const field_t&,
                     const double*, const double*, const double*, double, double,
                     const double*, int32_t, int32_t) const override {}
};
struct oifs_spy final : rhs_maker_oifs_t {
  void compute_fluid(const double*, const double*, const double*, double*, double*, double*,
                     double, double, int32_t) const override {}
  void compute_scalar(const double*, double*, double, double, int32_t) const override {
    ++oifs_calls;
  }
};

}  // namespace

TEST(ScalarStep, ExplicitTermsBdfOrOifsFrozenAndStrongValues) {
  struct row {
    const char* what;
    bool oifs, freeze;
    int ext, bdf, oifs_n;
  };
  const std::vector<row> rows = {
      {"advection off still extrapolates and differences", false, false, 1, 1, 0},
      {"oifs replaces the difference", true, false, 1, 0, 1},
      {"frozen", false, true, 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test::scalar_box box;
    scalar_pnpn_t s;
    json_file params = pnpn_params("s", R"({"boundary_conditions": [
        {"type": "dirichlet", "value": 1.0, "zone_indices": [1]},
        {"type": "neumann", "flux": 0.0, "zone_indices": [2, 3, 4, 5, 6]}]})");
    params["freeze"] = r.freeze;
    box.build(s, params);
    s.make_ext = std::make_unique<ext_spy>();
    s.make_bdf = std::make_unique<bdf_spy>();
    s.make_oifs = std::make_unique<oifs_spy>();
    s.oifs = r.oifs;
    for (int32_t i = 0; i < box.n; ++i) s.s->x()[i] = 0.01 * i;
    s.slag.set(*s.s);
    *s.rhs = 0.25;
    const std::vector<double> s0(s.s->x(), s.s->x() + box.n);
    ext_calls = bdf_calls = oifs_calls = 0;
    box.time.dt = 0.01;
    simulation_advance_time(box.time, &box.time_scheme);
    ksp_monitor_t record;
    record.iter = -7;
    s.step(box.time, box.time_scheme, box.dt_controller, record);
    EXPECT_EQ(ext_calls, r.ext);
    EXPECT_EQ(bdf_calls, r.bdf);
    EXPECT_EQ(oifs_calls, r.oifs_n);
    if (r.freeze) {
      EXPECT_EQ(record.iter, -7);
      for (int32_t i = 0; i < box.n; ++i) {
        ASSERT_EQ(s.s->x()[i], s0[i]);
        ASSERT_EQ(s.slag.lf(0).x()[i], s0[i]);
        ASSERT_EQ(s.slag.lf(1).x()[i], s0[i]);
        ASSERT_EQ(s.rhs->x()[i], 0.25);
      }
      continue;
    }
    // The strong value on zone 1, and no correction there.
    const bc_t& wall = s.bcs.get(0);
    for (int32_t m = 1; m <= wall.mask_size(); ++m) {
      ASSERT_EQ(s.s->x()[wall.msk[m]], 1.0);
      ASSERT_EQ(s.ds.x()[wall.msk[m]], 0.0);
    }
    EXPECT_EQ(s.slag.lf(0).x()[box.n > 1 ? 1 : 0], s0[box.n > 1 ? 1 : 0]);  // lags shifted
  }
}

TEST(ScalarRestart, SharedPointsHoldTheAverageOfTheirCopies) {
  test::scalar_box box;
  scalar_pnpn_t s;
  json_file params = pnpn_params("s", no_flux_bcs);
  box.build(s, params);
  // Each copy holds its element's number (global), so a shared point gets the mean of them.
  const int32_t per = box.ch.Xh.lx * box.ch.Xh.ly * box.ch.Xh.lz;
  for (int32_t i = 0; i < box.n; ++i) {
    const double e = box.ch.msh.offset_el + i / per;
    s.s->x()[i] = e;
    s.slag.lf(0).x()[i] = 2 * e;
    s.slag.lf(1).x()[i] = 3 * e;
  }
  s.abx1 = 5.0;
  field_t copies;
  copies.init_external_dof(box.ch.dof);
  copies = 1.0;
  box.ch.gs.op_fld(copies, GS_OP_ADD);
  field_t sums;
  sums.init_external_dof(box.ch.dof);
  sums = *s.s;
  box.ch.gs.op_fld(sums, GS_OP_ADD);
  s.restart(box.chkp);
  for (int32_t i = 0; i < box.n; ++i) {
    const double mean = sums.x()[i] / copies.x()[i];
    ASSERT_NEAR(s.s->x()[i], mean, 1e-14);
    ASSERT_NEAR(s.slag.lf(0).x()[i], 2 * mean, 1e-14);
    ASSERT_NEAR(s.slag.lf(1).x()[i], 3 * mean, 1e-14);
    ASSERT_EQ(s.abx1.x()[i], 5.0);
  }
}

TEST(ScalarBcSetup, BadZonesStopEveryRankWithTheSameLine) {
  struct row {
    const char* bcs;
    std::string line;
  };
  const std::vector<row> rows = {
      {R"({"boundary_conditions": [{"type": "neumann", "flux": 0.0, "zone_indices": [7]}]})",
       "*** ERROR ***: Zone index 7 is invalid as this zone has 0 size, meaning it does not "
       "exist in the mesh. Check scalar boundary condition 0."},
      {R"({"boundary_conditions": [{"type": "neumann", "flux": 0.0, "zone_indices": [1, 2]},
          {"type": "neumann", "flux": 0.0, "zone_indices": [2, 3, 4, 5, 6]}]})",
       "*** ERROR ***: Zone with index 2 has already been assigned a boundary condition. Please "
       "check your boundary_conditions entry for the scalar and make sure that each zone index "
       "appears only in a single boundary condition."},
      {R"({"boundary_conditions": [{"type": "neumann", "flux": 0.0, "zone_indices": [1, 2, 4, 5, 6]}]})",
       "*** ERROR ***: No scalar boundary condition assigned to zone 3: give it a condition in "
       "boundary_conditions"},
      // Zone 5 (z = 0) lies on the first rank only: every rank stops all the same.
      {R"({"boundary_conditions": [{"type": "neumann", "flux": 0.0, "zone_indices": [1, 2, 3, 4, 6]}]})",
       "*** ERROR ***: No scalar boundary condition assigned to zone 5: give it a condition in "
       "boundary_conditions"},
      // Every zone without one is named, zone 6 (the last rank's) too.
      {R"({"boundary_conditions": [{"type": "neumann", "flux": 0.0, "zone_indices": [2, 4]}]})",
       "*** ERROR ***: No scalar boundary condition assigned to zone 1, nor to zones 3, 5 and 6: "
       "give each a condition in boundary_conditions, or make pairs of them periodic with "
       "tarvek"},
      {R"({"boundary_conditions": [{"type": "neumann", "flux": 0.0, "zone_indices": [1, 0]}]})",
       "*** ERROR ***: Zone index 0 is outside the labeled zones 1 to 20. Check scalar boundary "
       "condition 0."},
      {R"({"boundary_conditions": [{"type": "neumann", "flux": 0.0, "zone_indices": [21]}]})",
       "*** ERROR ***: Zone index 21 is outside the labeled zones 1 to 20. Check scalar boundary "
       "condition 0."},
      // A condition on no zone: its name would be made from its first zone.
      {R"({"boundary_conditions": [{"type": "neumann", "flux": 0.0, "zone_indices": []},
          {"type": "neumann", "flux": 0.0, "zone_indices": [1, 2, 3, 4, 5, 6]}]})",
       "*** ERROR ***: The zone_indices of scalar boundary condition 0 are empty. Check scalar "
       "boundary condition 0."},
      // The name as given, without the blanks that pad its storage.
      {"{}", "*** ERROR ***: No boundary_conditions entry in the case file for scalar s"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    // A 1 x 1 x 4 box: on several ranks zone 5 (z = 0) and zone 6 lie on one rank each.
    test::scalar_box box(3, 1, 1, 4);
    scalar_pnpn_t s;
    json_file params = pnpn_params("s", r.bcs);
    EXPECT_FATAL_TEXT(box.build(s, params), r.line + "\n");
  }
}

// A box without labeled zones has boundary facets in no zone: they get no condition, so the
// set-up stops on them, with or without entries, as it does on a zone without a condition.
TEST(ScalarBcSetup, BoundaryFacetsInNoZoneStopEveryRank) {
  for (const char* bcs : {"{}", R"({"boundary_conditions": []})"}) {
    SCOPED_TRACE(bcs);
    test::scalar_box box(3, 2, 2, 2, false);
    scalar_pnpn_t s;
    json_file params = pnpn_params("s", bcs);
    EXPECT_FATAL_TEXT(box.build(s, params),
                      "*** ERROR ***: No scalar boundary condition assigned to 24 boundary "
                      "facets that belong to no zone (the first: element 1, facet 1, centre (0, "
                      "0.5, 0.5))\n");
  }
}

// The pressure's multigrid preconditioners and cacg with jacobi cannot solve the scalar's
// mass-dominated system (hsmg diverged on a periodic scalar, phmg ended 3e-3 off): the set-up
// refuses them before anything is built, naming the solver object and both names.
TEST(ScalarPreconditioner, PairsThatCannotSolveTheScalarAreRefused) {
  const std::string pressure =
      " cannot solve the scalar system: {pc} is a preconditioner of the pressure's Poisson "
      "system, under which a scalar solve stalls or ends on a wrong state; take the "
      "preconditioner jacobi";
  struct row {
    const char* solver;
    const char* pc;
    std::string message;
  };
  const std::vector<row> rows = {
      {"gmres", "hsmg", pressure},
      {"cg", "phmg", pressure},
      {"gmres", "phmg", pressure},
      {"cacg", "jacobi",
       " cannot solve the scalar system: its basis of powers of the preconditioned operator "
       "degenerates where the preconditioner is nearly exact, as jacobi is on this "
       "mass-dominated system; take the solver cg with the preconditioner jacobi"},
      {"fused_cg", "jacobi", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.solver) + " " + r.pc);
    test::scalar_box box(3);
    scalar_pnpn_t s;
    json_file params = pnpn_params("s", sine_bcs);
    params["solver"]["type"] = r.solver;
    params["solver"]["preconditioner"]["type"] = r.pc;
    std::string message = r.message;
    if (const std::size_t at = message.find("{pc}"); at != std::string::npos)
      message.replace(at, 4, r.pc);
    message = message.empty()
                  ? "Scalar solver: solver.type is fused_cg, which this build cannot run "
                    "(FusedCG only supported for CUDA/HIP); take cg"
                  : "Scalar solver: the solver " + std::string(r.solver) +
                        " with the preconditioner " + r.pc + " (solver)" + message;
    EXPECT_FATAL(box.build(s, params), message);
  }
}
