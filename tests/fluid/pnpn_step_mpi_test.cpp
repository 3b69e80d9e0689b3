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
#include "math/math.hpp"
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

}  // namespace

TEST(PnpnStep, UniformFlowInAPeriodicBoxIsPreserved) {
  mesh_t msh;
  test::pnpn_box_mesh(msh, {3, 3, 3}, {true, true, true}, {0.0, 0.0, 0.0}, {2.0, 1.0, 1.5});
  test::pnpn_run run;
  run.init(msh, 4, test::pnpn_run_case(4), 0.02);
  fluid_pnpn_t& s = run.s;
  EXPECT_FALSE(s.pressure_dirichlet);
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
  const std::string log = run.steps(3);
  EXPECT_EQ(std::vector<double>(s.u->x(), s.u->x() + n), before);
  EXPECT_EQ(max_abs_minus(s.u_lag.lf(0), 0.0), 0.0);
  EXPECT_EQ(max_abs_minus(*s.p, 0.0), 0.0);
  EXPECT_EQ(log, "");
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
