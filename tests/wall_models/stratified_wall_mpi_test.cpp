// The stratified wall models across ranks: the global diagnostics after every weak apply
// (also on ranks without wall points), set-up checks and kernel failures decided on every
// rank together, and a compute that allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/time_state.hpp"
#include "math/vector_math.hpp"
#include "sem/space.hpp"
#include "support/alloc_counter.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "wall_models/bcknd/cpu/most_cpu.hpp"
#include "wall_models/bcknd/cpu/richardson_cpu.hpp"
#include "wall_models/most.hpp"
#include "wall_models/richardson.hpp"
#include "stratified_fixture.hpp"

using namespace vork;
using test::strat_box;
using test::strat_entry;

namespace {

// The flow of the tests: u = (1 + z)(1 + 0.1 x), T = 300 + 0.5 x + 2 z.
double flow_u(double x, double z) { return (1.0 + z) * (1.0 + 0.1 * x); }
double flow_T(double x, double z) { return 300.0 + 0.5 * x + 2.0 * z; }

// A 2 x 2 x 2 box of unit elements at 3 points; the z- wall (zone 5) lies on the lowest four
// elements, which the rank split gives to the lowest ranks only.
struct diag_case {
  strat_box b{2, 2, 2, 3};
  diag_case() {
    b.set(*b.u, [](double x, double, double z) { return flow_u(x, z); });
    b.set(*b.T, [](double x, double, double z) { return flow_T(x, z); });
  }
};

// The seven sums over the 36 wall points of that wall, each point evaluated alone by the
// kernel on one rank: the partition plays no part.
template <class Kernel>
std::array<double, 7> expected_sums(Kernel kernel, const stratified_params_t& p) {
  space_t Xh;
  Xh.init(GLL, 3, 3, 3);
  std::array<double, 7> sum{};
  for (int32_t ex = 0; ex < 2; ++ex)
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t n = 0; n < 6; ++n) {  // the y positions: 2 elements x 3 points
        const double x = ex + 0.5 * (Xh.points[i] + 1.0);
        test::strat_point pt(flow_u(x, 0.5), flow_T(x, 0.5), 0.5, flow_T(x, 0.0));
        pt.mu[0] = 1.8e-5;
        kernel(pt.wall(), p);
        const double v[7] = {pt.Ri[0], pt.L[0], pt.ustar[0], pt.magu[0],
                             pt.ti[0], pt.ts[0], pt.q[0]};
        for (int k = 0; k < 7; ++k) sum[k] += v[k];
      }
  return sum;
}

// The number after `label` in the last diagnostics section of `text`.
double logged(const std::string& text, const std::string& label) {
  const std::size_t sec = text.rfind("Wall model diagnostics");
  const std::size_t at = text.find(label, sec);
  if (sec == std::string::npos || at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

const char* const labels[7] = {"Ri_b: ", "L_ob: ", "utau: ", "magu: ", "ti: ", "ts: ", "q: "};

}  // namespace

TEST(WallModelDiagnostics, GlobalSumsAfterEveryWeakApplyOnEveryRankCount) {
  struct row {
    const char* model;
    const char* bc;
    double value;
  };
  for (const row& r : std::vector<row>{{"most", "dirichlet", 299.0},
                                       {"most", "neumann", -0.02},
                                       {"richardson", "dirichlet", 305.0},
                                       {"richardson", "neumann", 0.0}}) {
    SCOPED_TRACE(std::string(r.model) + " " + r.bc);
    diag_case c;
    test::scoped_env env;
    env.clear_log_variables();
    test::stdio_capture quiet;
    test::log_capture log;
    json_file j = strat_entry(r.model);
    j["type_of_temp_bc"] = r.bc;
    j["bottom_bc_flux_or_temp"] = r.value;
    auto bc = c.b.condition(j, {5});
    auto& m = dynamic_cast<stratified_wall_model_t&>(*bc->wall_model);
    if (pe_size == 2 && pe_rank == 1) EXPECT_EQ(m.n_nodes, 0);
    time_state_t t;
    const int32_t n = c.b.n();
    std::vector<double> x(n), y(n), z(n);
    for (int32_t tstep = 1; tstep <= 2; ++tstep) {
      t.tstep = tstep;
      bc->apply_vector(x.data(), y.data(), z.data(), n, &t, false);
    }
    const std::string text = log.finish();
    quiet.finish();
    stratified_params_t p;
    p.g = {0.0, -9.81, 0.0};
    p.z0 = p.z0h = 0.01;
    p.bc = std::string(r.bc) == "dirichlet" ? temp_bc_t::dirichlet : temp_bc_t::neumann;
    p.bc_value = r.value;
    const auto expect = std::string(r.model) == "most" ? expected_sums(most_compute_cpu, p)
                                                       : expected_sums(richardson_compute_cpu, p);
    const vector_t* results[7] = {&m.Ri_b, &m.L_ob, &m.utau, &m.magu, &m.ti, &m.ts, &m.q};
    for (int k = 0; k < 7; ++k) {
      SCOPED_TRACE(labels[k]);
      const double got = vector_glsum(*results[k], m.n_nodes);
      EXPECT_NEAR(got, expect[k], 1e-12 * std::abs(expect[k]) + 1e-300);
      if (pe_rank == 0) EXPECT_NEAR(logged(text, labels[k]), got, 5e-7 * std::abs(got));
    }
    // "ts" is the temperature field at the wall, not the wall value.
    EXPECT_NEAR(expect[5], 6.0 * (6 * 300.0 + 0.5 * 6.0), 1e-9);
    if (std::string(r.model) == "richardson" && r.value == 0.0)
      EXPECT_EQ(expect[1], 36 * 1e10);
    if (pe_rank == 0) {
      EXPECT_NEAR(logged(text, "bc_value: "), r.value, 5e-7 * std::abs(r.value));
      // One section per weak apply, in this order.
      std::size_t at = 0;
      for (int apply = 0; apply < 2; ++apply) {
        for (const char* line : {"Wall model diagnostics", "--- sum ---", "Ri_b: ", "L_ob: ",
                                 "utau: ", "magu: ", "ti: ", "ts: ", "q: ", "bc_value: "}) {
          at = text.find(line, at);
          ASSERT_NE(at, std::string::npos) << line << "\n" << text;
        }
      }
      EXPECT_EQ(text.find("Wall model diagnostics", at), std::string::npos);
      if (std::string(r.model) == "richardson" && r.value == 0.0)
        EXPECT_NE(text.find("L_ob:   0.3600000E+12"), std::string::npos) << text;
    }
  }
}

TEST(WallModelDiagnostics, SetUpChecksOnRankLocalPointsStopEveryRank) {
  // z stretched with y: the wall's sampling heights are 0.5 (1 + 2y), below 1 only for
  // y < 0.5, which lies on the lowest ranks only.
  strat_box b(2, 2, 2, 3, [](double x, double y, double z) {
    return std::array<double, 3>{x, y, z * (1.0 + 2.0 * y)};
  });
  struct row {
    const char* key;
    double value;
    const char* message;
  };
  for (const char* model : {"most", "richardson"}) {
    const std::string prefix = std::string(model) == "most" ? "MOST WM: " : "Richardson WM: ";
    for (const row& r : std::vector<row>{
             {"z0", 1.0, "Sampling height h must be greater than roughness z0."},
             {"z0h", 1.0, "Sampling height h must be greater than thermal roughness z0h."}}) {
      SCOPED_TRACE(std::string(model) + " " + r.key);
      json_file j = strat_entry(model);
      j[r.key] = r.value;
      test::stdio_capture quiet;
      EXPECT_FATAL(b.condition(j, {5}), prefix + r.message);
    }
    // A temperature condition the models do not know stops at set-up on every rank, also
    // on ranks without wall points.
    json_file j = strat_entry(model);
    j["type_of_temp_bc"] = "Dirichlet";
    test::stdio_capture quiet;
    EXPECT_FATAL(b.condition(j, {5}),
                 "Invalid specified temperature b.c. type ('neumann' or 'dirichlet'?): Parameter "
                 "type_of_temp_bc is \"Dirichlet\", but must be \"dirichlet\" or \"neumann\", "
                 "as written");
  }
}

TEST(WallModelDiagnostics, AVanishingDerivativeOnSomeRanksStopsEveryRankBeforeTheSums) {
  diag_case c;
  test::stdio_capture quiet;
  test::log_capture log;
  json_file j = strat_entry("most");
  j["Pr"] = 1e-30;  // flattens the Obukhov-length equation
  auto bc = c.b.condition(j, {5});
  time_state_t t;
  t.tstep = 1;
  const int32_t n = c.b.n();
  std::vector<double> x(n), y(n), z(n);
  EXPECT_FATAL(bc->apply_vector(x.data(), y.data(), z.data(), n, &t, false),
               "Division by zero in dfdl");
  const std::string text = log.finish();
  EXPECT_EQ(text.find("Wall model diagnostics"), std::string::npos);
  // Still usable together afterwards.
  auto& m = dynamic_cast<most_t&>(*bc->wall_model);
  m.Pr = 0.7;
  test::log_capture again;
  m.compute(0.0, 2);
  if (pe_rank == 0) EXPECT_NE(again.finish().find("--- sum ---"), std::string::npos);
}

TEST(WallModelDiagnostics, ComputeAllocatesNothingBeyondItsLogLines) {
  diag_case c;
  test::stdio_capture quiet;
  test::log_capture log;
  for (const char* model : {"most", "richardson"}) {
    SCOPED_TRACE(model);
    json_file j = strat_entry(model);
    j["time_dependent_temp_bc"] = std::string(model) == "most";
    auto bc = c.b.condition(j, {5});
    auto& m = dynamic_cast<stratified_wall_model_t&>(*bc->wall_model);
    m.compute(0.0, 1);
    const long all = test::allocations_in([&] { m.compute(0.0, 2); });
    const long lines = test::allocations_in([&] { m.log_diagnostics(); });
    EXPECT_EQ(all, lines);
    if (pe_rank != 0) EXPECT_EQ(all, 0);  // only rank 0 writes the log
  }
}
