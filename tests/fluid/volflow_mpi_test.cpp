// Flow-rate forcing of the Pn/Pn scheme, on any number of ranks.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "fluid/pnpn_fixture.hpp"
#include "math/math.hpp"
#include "support/fatal.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

// A channel periodic in x and z with walls at y = -1 and y = 1 (zones 3 and 4).
void channel(mesh_t& msh) {
  test::pnpn_box_mesh(msh, {3, 2, 3}, {true, false, true}, {0.0, -1.0, 0.0}, {2.0, 1.0, 1.5});
}

const char* const walls = R"({"boundary_conditions": [
    {"type": "no_slip", "zone_indices": [3, 4]}]})";

void poiseuille(fluid_pnpn_t& s) {
  const dofmap_t& d = s.dofmap;
  for (int32_t i = 0; i < d.size(); ++i) s.u->x()[i] = 1.5 * (1.0 - d.y[i] * d.y[i]);
}

double max_deviation(const fluid_pnpn_t& s) {
  const dofmap_t& d = s.dofmap;
  double m = 0.0;
  for (int32_t i = 0; i < d.size(); ++i) {
    m = std::max(m, std::abs(s.u->x()[i] - 1.5 * (1.0 - d.y[i] * d.y[i])));
    m = std::max({m, std::abs(s.v->x()[i]), std::abs(s.w->x()[i])});
  }
  MPI_Allreduce(MPI_IN_PLACE, &m, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return m;
}

// Counts the base-flow computations.
struct counting_volflow_t final : fluid_volflow_t {
  int32_t computed = 0;
  void compute(field_t& u_res, field_t& v_res, field_t& w_res, field_t& p_res, gs_t& gs,
               coef_t& coef, double rho, const field_t& mu, double bd, double dt,
               bc_list_t& dp_bcs, bc_list_t& du_bcs, bc_list_t& dv_bcs, bc_list_t& dw_bcs,
               bc_list_t& vel_res_bcs, const ax_t& Ax_vel, const ax_t& Ax_prs, ksp_t& ksp_prs,
               ksp_t& ksp_vel, pc_t& pc_prs, pc_t& pc_vel, int32_t prs_max_iter,
               int32_t vel_max_iter) override {
    ++computed;
    fluid_volflow_t::compute(u_res, v_res, w_res, p_res, gs, coef, rho, mu, bd, dt, dp_bcs,
                             du_bcs, dv_bcs, dw_bcs, vel_res_bcs, Ax_vel, Ax_prs, ksp_prs,
                             ksp_vel, pc_prs, pc_vel, prs_max_iter, vel_max_iter);
  }
};

// The scheme's own correction call, on a forcing object of the test's; returns the log.
std::string force(fluid_volflow_t& f, test::pnpn_run& run) {
  fluid_pnpn_t& s = run.s;
  test::scoped_env env;
  env.clear_log_variables();
  test::log_capture log;
  f.vol_flow(*s.u, *s.v, *s.w, *s.p, s.u_res, s.v_res, s.w_res, s.p_res, s.coef, s.gs,
             *s.time_coeffs, 1.0, *s.mu_tot, run.time.dt, run.time, s.dp_bcs, s.du_bcs, s.dv_bcs,
             s.dw_bcs, s.vel_res_bcs, *s.velocity_operator, *s.pressure_operator,
             *s.pressure_solver, *s.velocity_solver, *s.pressure_pc, *s.velocity_pc,
             s.pressure_solver->max_iter, s.velocity_solver->max_iter);
  return log.finish();
}

std::vector<double> values(const field_t& f) { return {f.x(), f.x() + f.size()}; }

}  // namespace

TEST(VolFlow, PoiseuilleChannelKeepsItsMeanVelocity) {
  mesh_t msh;
  channel(msh);
  test::pnpn_run run;
  json_file c = test::pnpn_run_case(4, walls, "{}", 1e-10);
  c["case"]["fluid"]["flow_rate_force"] =
      json_file::parse(R"({"direction": 1, "value": 1.0, "use_averaged_flow": true})");
  run.init(msh, 4, c);
  fluid_pnpn_t& s = run.s;
  ASSERT_TRUE(s.flow_rate_forcing);
  poiseuille(s);
  const std::string log = run.steps(20);
  EXPECT_LE(max_deviation(s), 1e-6);
  EXPECT_NEAR(s.volflow.domain_length, 2.0, 1e-14);
  if (pe_rank != 0) return;
  const std::string head =
      "Flow rate   | Dir.:              Time:            Scale:             Rate:          "
      "Current:             Base:";
  std::size_t at = 0, lines = 0;
  for (int32_t step = 1; step <= 20; ++step) {
    at = log.find(head + "\n", at);
    ASSERT_NE(at, std::string::npos) << step << "\n" << log;
    at += head.size() + 1;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    std::string lead = std::to_string(step);
    lead.resize(12, ' ');
    EXPECT_EQ(line.substr(0, 21), lead + " |     x ") << line;
    ASSERT_EQ(line.size(), 21u + 5 * 18) << line;
    // Rate (the target, mean velocity 1 times the cross-section 3) and current flow rate.
    const double rate = std::stod(line.substr(21 + 2 * 18, 18));
    const double current = std::stod(line.substr(21 + 3 * 18, 18));
    EXPECT_NEAR(rate, 3.0, 1e-8) << line;
    // The flow the step leaves is short by the viscous loss of one step, which the
    // correction makes up: scale is the Poiseuille forcing 3 mu U / h^2 = 0.03.
    EXPECT_NEAR(current, rate, 1e-3) << line;
    const double scale = std::stod(line.substr(21 + 18, 18));
    EXPECT_NEAR(scale, 0.03, 1e-6) << line;
    for (int32_t k = 0; k < 5; ++k)
      EXPECT_EQ(line.substr(21 + k * 18, 5), "   0.") << line;
    ++lines;
  }
  EXPECT_EQ(lines, 20u);
}

TEST(VolFlow, BaseFlowOnlyWhenTheCoefficientsChange) {
  mesh_t msh;
  channel(msh);
  test::pnpn_run run;
  json_file c = test::pnpn_run_case(3, walls, R"({"time_order": 3})", 1e-10);
  run.init(msh, 3, c);
  fluid_pnpn_t& s = run.s;
  poiseuille(s);
  json_file f = json_file::parse(R"({"case": {"fluid": {"flow_rate_force":
      {"direction": 1, "value": 1.0, "use_averaged_flow": true, "log": false}}}})");
  counting_volflow_t forcing;
  forcing.init(s.dofmap, f);
  std::vector<int32_t> computed;
  for (int32_t step = 1; step <= 6; ++step) {
    run.steps(1);
    EXPECT_EQ(force(forcing, run), "") << step;  // "log" false
    computed.push_back(forcing.computed);
  }
  // The order rises in steps 1, 2 and 3, so bd changes there and only there.
  EXPECT_EQ(computed, (std::vector<int32_t>{1, 2, 3, 3, 3, 3}));
  EXPECT_GT(forcing.base_flow_rate, 0.0);

  // At the target flow rate (given as a rate) nothing moves.
  forcing.use_averaged_flow = false;
  forcing.flow_value =
      glsc2(s.coef.B.data(), s.u->x(), s.dofmap.size()) / forcing.domain_length;
  const std::vector<std::vector<double>> before = {values(*s.u), values(*s.v), values(*s.w),
                                                   values(*s.p)};
  force(forcing, run);
  EXPECT_EQ(forcing.computed, 3);
  EXPECT_EQ((std::vector<std::vector<double>>{values(*s.u), values(*s.v), values(*s.w),
                                              values(*s.p)}),
            before);

  // Direction 0 has no forcing fields: the correction does nothing at all.
  json_file none = json_file::parse(R"({"case": {"fluid": {"flow_rate_force":
      {"direction": 0, "value": 1.0, "use_averaged_flow": true}}}})");
  counting_volflow_t off;
  off.init(s.dofmap, none);
  EXPECT_FALSE(off.u_vol.allocated());
  EXPECT_EQ(force(off, run), "");
  EXPECT_EQ(off.computed, 0);
  EXPECT_EQ(values(*s.u), before[0]);
}

TEST(VolFlow, ABlockedForcingStops) {
  // One element of two points per direction, walls all round: every point is on a wall, so
  // the forcing moves nothing and the base flow has no flow rate to scale.
  mesh_t msh;
  test::vmsh_box_mesh(msh, 1, 1, 1);
  test::pnpn_run run;
  json_file c = test::pnpn_run_case(2, R"({"boundary_conditions": [
      {"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]}]})");
  c["case"]["fluid"]["flow_rate_force"] =
      json_file::parse(R"({"direction": 1, "value": 1.0, "use_averaged_flow": true})");
  run.init(msh, 2, c);
  EXPECT_FATAL(run.steps(1),
               "The base flow of the flow-rate forcing has no flow rate in direction x; check "
               "case.fluid.flow_rate_force.direction");
}
