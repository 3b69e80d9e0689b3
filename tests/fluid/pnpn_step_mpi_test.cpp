// The Pn/Pn time step on known flows, on any number of ranks.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "fluid/pnpn_fixture.hpp"
#include "common/format.hpp"
#include "common/runtime_stats.hpp"
#include "math/math.hpp"
#include "fluid/fluid_aux.hpp"
#include "gs/gs_ops.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/space.hpp"
#include "support/alloc_counter.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

double max_abs_minus(const field_t& f, double c) {
  double m = 0.0;
  for (int32_t i = 0; i < f.size(); ++i) m = std::max(m, std::abs(f.x()[i] - c));
  MPI_Allreduce(MPI_IN_PLACE, &m, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return m;
}

int32_t count(const std::string& text, const std::string& what) {
  int32_t c = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++c;
  return c;
}

const char* const lid_box = R"({"boundary_conditions": [
    {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
    {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6]}]})";

const char* const lid_outflow = R"({"boundary_conditions": [
    {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
    {"type": "outflow", "zone_indices": [2]},
    {"type": "no_slip", "zone_indices": [1, 3, 5, 6]}]})";

}  // namespace

TEST(PnpnStep, UniformFlowInAPeriodicBoxIsPreserved) {
  // Plain, dealiased and operator-integration-factor-split advection; the full stress form.
  struct row {
    const char* fluid;
    const char* numerics;
  };
  for (const row r : {row{"{}", "{}"}, row{"{}", R"({"dealias": true})"},
                      row{"{}", R"({"oifs": true})"},
                      row{R"({"full_stress_formulation": true,
                              "velocity_solver": {"type": "coupled_cg"}})",
                          "{}"}}) {
    const char* numerics = r.numerics;
    SCOPED_TRACE(std::string(r.fluid) + numerics);
    mesh_t msh;
    test::pnpn_box_mesh(msh, {3, 3, 3}, {true, true, true}, {0.0, 0.0, 0.0}, {2.0, 1.0, 1.5});
    test::pnpn_run run;
    run.init(msh, 4, test::pnpn_run_case(4, r.fluid, numerics), 0.02);
    fluid_pnpn_t& s = run.s;
    EXPECT_FALSE(s.pressure_dirichlet);
    EXPECT_EQ(s.oifs, std::string(numerics).find("oifs") != std::string::npos);
    *s.u = 1.0;
    const double cfl0 = s.compute_cfl(run.time.dt);
    EXPECT_GT(cfl0, 0.0);
    for (int32_t k = 0; k < 20; ++k) {
      run.steps(1);
      ASSERT_LE(max_abs_minus(*s.u, 1.0), 1e-10) << "step " << k + 1;
      ASSERT_LE(max_abs_minus(*s.v, 0.0), 1e-10) << "step " << k + 1;
      ASSERT_LE(max_abs_minus(*s.w, 0.0), 1e-10) << "step " << k + 1;
      ASSERT_NEAR(s.compute_cfl(run.time.dt), cfl0, 1e-12 * cfl0) << "step " << k + 1;
    }
  }
}

TEST(PnpnStep, ClosedBoxRemovesThePressureMeanAndAnOutflowKeepsIt) {
  struct row {
    const char* fluid;
    bool dirichlet;
  };
  const std::vector<row> rows = {
      {lid_box, false},
      {R"({"boundary_conditions": [
          {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
          {"type": "outflow", "zone_indices": [2]},
          {"type": "no_slip", "zone_indices": [1, 3, 5, 6]}]})",
       true},
  };
  for (const row& r : rows) {
    mesh_t msh;
    test::vmsh_box_mesh(msh, 2, 2, 2);
    test::pnpn_run run;
    run.init(msh, 3, test::pnpn_run_case(3, r.fluid, "{}", 1e-10));
    fluid_pnpn_t& s = run.s;
    EXPECT_EQ(s.pressure_dirichlet, r.dirichlet);
    double largest = 0.0, size = 0.0;
    for (int32_t k = 0; k < 4; ++k) {
      run.steps(1);
      const double sum = glsum(s.p->x(), s.p->size());
      size = std::sqrt(glsc2(s.p->x(), s.p->x(), s.p->size()));
      largest = std::max(largest, std::abs(sum));
      if (!r.dirichlet) ASSERT_LE(std::abs(sum), 1e-12 * std::max(size, 1.0)) << "step " << k + 1;
    }
    // The lid drives a pressure (from the second step on: the first starts from rest).
    EXPECT_GT(size, 1e-3);
    if (r.dirichlet) EXPECT_GT(largest, 1e-6);
  }
}

TEST(PnpnStep, FreezeLeavesEverythingAsItIs) {
  mesh_t msh;
  test::vmsh_box_mesh(msh, 2, 1, 1);
  test::pnpn_run run;
  json_file c = test::pnpn_run_case(3, lid_box);
  c["case"]["fluid"]["freeze"] = true;
  run.init(msh, 3, c);
  fluid_pnpn_t& s = run.s;
  const int32_t n = s.dofmap.size();
  for (int32_t i = 0; i < n; ++i) s.u->x()[i] = 0.25 + 0.001 * i;
  const std::vector<double> before(s.u->x(), s.u->x() + n);
  json_file stats = json_file::parse(R"({"case": {"runtime_statistics": {"enabled": true}}})");
  vork_rt_stats.init(stats);
  const std::string log = run.steps(3);
  EXPECT_EQ(std::vector<double>(s.u->x(), s.u->x() + n), before);
  EXPECT_EQ(max_abs_minus(s.u_lag.lf(0), 0.0), 0.0);
  EXPECT_EQ(max_abs_minus(*s.p, 0.0), 0.0);
  EXPECT_EQ(log, "");
  EXPECT_EQ(vork_rt_stats.instances(1), 0);

  // Thawed, each step times the fluid once and each pass its four phases.
  s.freeze = false;
  s.schwarz_iterations = 1;
  run.steps(2);
  EXPECT_EQ(vork_rt_stats.instances(1), 2);
  for (const int32_t id : {3, 4, 18, 19}) EXPECT_EQ(vork_rt_stats.instances(id), 4) << id;
  EXPECT_EQ(vork_rt_stats.region_name(1), "Fluid");
  EXPECT_EQ(vork_rt_stats.region_name(3), "Pressure_solve");
  json_file off = json_file::parse(R"({"case": {"runtime_statistics": {"enabled": false}}})");
  vork_rt_stats.init(off);
  EXPECT_FALSE(vork_rt_stats.enabled());
}

TEST(PnpnStep, EveryPassReportsAndOnlyTheFirstProjects) {
  struct row {
    const char* fluid;
    int32_t passes;
    std::vector<std::string> rows;
  };
  const std::vector<row> rows = {
      {R"({"schwarz_iterations": 2, "pressure_solver": {"projection_space_size": 4,
           "projection_hold_steps": 0}})",
       3, {"Pressure", "X-Velocity", "Y-Velocity", "Z-Velocity"}},
      {R"({"schwarz_iterations": 0, "full_stress_formulation": true,
           "velocity_solver": {"type": "coupled_cg"}})",
       1, {"Pressure", "Momentum"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fluid);
    mesh_t msh;
    test::vmsh_box_mesh(msh, 2, 1, 1);
    test::pnpn_run run;
    json_file c = test::pnpn_run_case(3, lid_box, "{}", 1e-8);
    c["case"]["fluid"].merge_patch(json_file::parse(r.fluid));
    run.init(msh, 3, c);
    const int32_t steps = 4;
    const std::string log = run.steps(steps);
    if (pe_rank != 0) continue;
    for (const std::string& name : r.rows)
      EXPECT_EQ(count(log, " | " + name), r.passes * steps) << name << "\n" << log;
    if (r.rows.size() == 2) {
      EXPECT_EQ(count(log, "X-Velocity"), 0);
      continue;
    }
    for (int32_t pass = 1; pass < r.passes; ++pass)
      EXPECT_EQ(count(log, "Schwarz-like iteration" + fmt_int(pass, 4)), steps) << log;
    // The projection reports its work in the first pass of a step only.
    const int32_t projected = count(log, "| Projection:");
    EXPECT_GE(projected, 1) << log;
    EXPECT_LE(projected, steps - 1) << log;
  }
}

namespace {

// The smallest and largest value over the copies of every point agree with each copy, to
// rounding (copies on several ranks are summed in another order on each).
bool consistent(fluid_pnpn_t& s, const field_t& f) {
  const int32_t n = f.size();
  std::vector<double> lo(f.x(), f.x() + n), hi(lo);
  s.gs.op_vector(lo.data(), n, GS_OP_MIN);
  s.gs.op_vector(hi.data(), n, GS_OP_MAX);
  int32_t ok = 1;
  for (int32_t i = 0; i < n; ++i)
    if (hi[i] - lo[i] > 1e-14 * std::abs(f.x()[i])) ok = 0;
  MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT32_T, MPI_MIN, vork_comm);
  return ok != 0;
}

// Values that differ between the copies of a shared point.
void scramble(field_t& f, double shift) {
  for (int32_t i = 0; i < f.size(); ++i) f.x()[i] = shift + 0.001 * i + 0.5 * pe_rank;
}

}  // namespace

TEST(PnpnRestart, OtherOrderIsAveragedAtSharedPointsSameOrderIsKept) {
  for (const bool other_order : {false, true}) {
    SCOPED_TRACE(other_order);
    mesh_t msh;
    test::vmsh_box_mesh(msh, 2, 2, 1);
    test::pnpn_run run;
    run.init(msh, 3, test::pnpn_run_case(3, lid_box));
    fluid_pnpn_t& s = run.s;
    run.chkp.previous_space.init(GLL, other_order ? 4 : 3, other_order ? 4 : 3,
                                 other_order ? 4 : 3);
    std::vector<field_t*> all = {s.u, s.v, s.w, s.p};
    for (int32_t l = 0; l < s.u_lag.size(); ++l)
      for (field_series_t* lag : {&s.u_lag, &s.v_lag, &s.w_lag}) all.push_back(&lag->lf(l));
    double shift = 1.0;
    for (field_t* f : all) scramble(*f, shift++);
    std::vector<std::vector<double>> before;
    for (field_t* f : all) before.emplace_back(f->x(), f->x() + f->size());
    // The average of the copies, worked out directly.
    std::vector<std::vector<double>> average = before;
    for (auto& a : average) {
      for (int32_t i = 0; i < static_cast<int32_t>(a.size()); ++i) a[i] *= s.coef.mult[i];
      s.gs.op_vector(a.data(), static_cast<int32_t>(a.size()), GS_OP_ADD);
    }
    s.restart(run.chkp);
    for (std::size_t k = 0; k < all.size(); ++k) {
      const std::vector<double> now(all[k]->x(), all[k]->x() + all[k]->size());
      if (!other_order) {
        EXPECT_EQ(now, before[k]) << k;
        continue;
      }
      EXPECT_TRUE(consistent(s, *all[k])) << k;
      EXPECT_EQ(now, average[k]) << k;
    }
  }
}

// The step allocates only for its report (the solver table is composed as text lines): the
// count is the same in every step after the start-up (the third step logs once the order of the
// viscous pressure term it takes) and for every mesh size and order, and the scratch pool is
// balanced.
TEST(PnpnStep, StepsAfterTheFirstAllocateOnlyForTheirReport) {
  struct row {
    int32_t nx, lx;
  };
  std::vector<long> per_step;
  for (const row r : {row{2, 3}, row{3, 4}}) {
    mesh_t msh;
    test::vmsh_box_mesh(msh, r.nx, 1, 1);
    test::pnpn_run run;
    run.init(msh, r.lx, test::pnpn_run_case(r.lx, lid_box, "{}", 1e-8));
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture log;
    run.steps(3);
    const int32_t in_use = vork_scratch_registry.get_n_inuse();
    for (int32_t k = 0; k < 10; ++k) per_step.push_back(test::allocations_in([&] { run.step(); }));
    log.finish();
    EXPECT_EQ(vork_scratch_registry.get_n_inuse(), in_use);
    EXPECT_EQ(in_use, 0);
  }
  for (const long a : per_step) EXPECT_EQ(a, per_step[0]);
  // Against the report of one pass: no more than its lines.
  std::array<ksp_monitor_t, 4> rows{};
  const char* names[4] = {"Pressure", "X-Velocity", "Y-Velocity", "Z-Velocity"};
  for (int i = 0; i < 4; ++i) {
    rows[i].set_name(names[i]);
    rows[i].converged = true;
  }
  time_state_t t;
  t.tstep = 5;
  test::log_capture log;
  EXPECT_EQ(per_step[0], test::allocations_in([&] { fluid_step_info(t, rows, false); }));
  log.finish();
}

namespace {

// The iteration counts of the rows named `name`, in log order.
std::vector<int32_t> iterations(const std::string& log, const std::string& name) {
  std::vector<int32_t> out;
  std::string padded = name;
  padded.resize(18, ' ');
  const std::string key = " | " + padded + " ";
  for (std::size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
    out.push_back(std::stoi(log.substr(at + key.size(), 6)));
  return out;
}

}  // namespace

TEST(PnpnStep, PressureProjectionCutsIterationsAfterItsHoldSteps) {
  mesh_t msh;
  test::vmsh_box_mesh(msh, 2, 2, 2);
  test::pnpn_run run;
  json_file c = test::pnpn_run_case(4, lid_box, "{}", 1e-10);
  c["case"]["fluid"]["pressure_solver"]["projection_space_size"] = 20;
  run.init(msh, 4, c);
  const std::string log = run.steps(10);
  if (pe_rank != 0) return;
  const std::vector<int32_t> it = iterations(log, "Pressure");
  ASSERT_EQ(it.size(), 10u) << log;
  // The basis is used from step 7 on (after 5 hold steps and one to fill it): each further
  // solution in it lowers the count again.
  EXPECT_EQ(log.find("| Projection:"), log.find("7            | Projection:") + 13) << log;
  // The first step with the basis starts from a smaller residual; its count may equal the
  // step before's, which ended just below the tolerance.
  EXPECT_LE(it[6], it[5]) << log;
  for (int32_t k = 7; k < 10; ++k) EXPECT_LT(it[k], it[k - 1]) << "step " << k + 1 << "\n" << log;
}

// The preconditioners change how the solves converge, not where to (with a pressure outflow:
// the multigrid pressure preconditioner needs one).
TEST(PnpnStep, PreconditionersReachTheSameFlow) {
  std::vector<std::vector<double>> results;
  for (const char* pcs : {R"({})", R"({"velocity_solver": {"preconditioner": {"type": "jacobi"}},
                                  "pressure_solver": {"type": "gmres", "preconditioner": {"type": "hsmg"}}})"}) {
    mesh_t msh;
    test::vmsh_box_mesh(msh, 2, 2, 2);
    test::pnpn_run run;
    json_file c = test::pnpn_run_case(4, lid_outflow, "{}", 1e-12);
    c["case"]["fluid"].merge_patch(json_file::parse(pcs));
    run.init(msh, 4, c);
    run.steps(3);
    fluid_pnpn_t& s = run.s;
    const int32_t n = s.dofmap.size();
    std::vector<double> r;
    for (const field_t* f : {s.u, s.v, s.w, s.p})
      r.push_back(glsc3(f->x(), f->x(), s.coef.mult.data(), n));
    results.push_back(r);
  }
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(results[1][i], results[0][i], 1e-8 * std::max(1.0, results[0][i])) << i;
}

// The lid-driven box gives the same flow on every rank count (to the solver tolerance).
TEST(PnpnStep, LidDrivenBoxAgreesOnEveryRankCount) {
  mesh_t msh;
  test::vmsh_box_mesh(msh, 2, 2, 2);
  test::pnpn_run run;
  run.init(msh, 3, test::pnpn_run_case(3, lid_box, "{}", 1e-12));
  run.steps(5);
  fluid_pnpn_t& s = run.s;
  const int32_t n = s.dofmap.size();
  const double mult_u = glsc3(s.u->x(), s.u->x(), s.coef.mult.data(), n);
  const double mult_v = glsc3(s.v->x(), s.v->x(), s.coef.mult.data(), n);
  const double mult_p = glsc3(s.p->x(), s.p->x(), s.coef.mult.data(), n);
  // The values of one rank. Steps 3 to 5 are third-order steps; their viscous number at the
  // walls is below 1, so their pressure condition takes the curl-curl of the third-order
  // extrapolation (capped at second order it gave 9.360896406219295, 0.40140630781810815 and
  // 1887.0897981728031).
  EXPECT_NEAR(mult_u, 9.3608062735739068, 1e-10 * 9.36);
  EXPECT_NEAR(mult_v, 0.40126759841455029, 1e-10 * 0.40);
  EXPECT_NEAR(mult_p, 1887.602213088373, 1e-10 * 1887.6);
}
