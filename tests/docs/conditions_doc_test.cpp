// What docs/case-file.md says the boundary and initial conditions do, where a user would
// otherwise have to guess, is what the case driver does: each row runs `vork` on a box of
// 2 x 2 x 2 unit elements ([0, 2]^3, zones 1 x-, 2 x+, 3 y-, 4 y+, 5 z-, 6 z+) at order 4 as a
// user runs it, reads the values back from a probes file, and names the sentence of the
// document it shows. The probes lie on quadrature points (coordinates of 0.5, 1, 1.5, 2), where
// the interpolation returns the point's value.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "../simulation_components/probes_csv.hpp"
#include "common/json_utils.hpp"
#include "support/doc_recipe.hpp"
#include "support/log_capture.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/vmsh_box.hpp"

using vork::json_file;
namespace fs = std::filesystem;

namespace {

fs::path source_dir() {
  const char* s = std::getenv("VORK_SOURCE_DIR");
  return s != nullptr ? fs::path(s) : fs::path(".");
}

// The fluid of every row: Re 10 (density 1), five steps of 0.01, tight solves; `patch` is
// merged into "case".
std::string case_text(const std::string& patch, const std::vector<std::array<double, 3>>& at,
                      const char* fields) {
  json_file doc = json_file::parse(R"({"case": {
    "mesh_file": "box.vmsh", "output_checkpoints": false, "output_at_end": false,
    "time": {"start_time": 0.0, "end_time": 0.05, "timestep": 0.01},
    "numerics": {"polynomial_order": 4, "time_order": 2, "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 10.0, "output_control": "never",
      "initial_condition": {"type": "uniform", "value": [0.0, 0.0, 0.0]},
      "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-13, "max_iterations": 800},
      "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-13, "max_iterations": 800}}}})");
  json_file& c = doc["case"];
  json_file coords = json_file::array();
  for (const auto& p : at)
    for (double x : p) coords.push_back(x);
  json_file probes = json_file::parse(R"({"type": "probes", "output_file": "probes.csv"})");
  probes["fields"] = json_file::parse(fields);
  probes["points"] = json_file::array({json_file::object()});
  probes["points"][0]["type"] = "points";
  probes["points"][0]["coordinates"] = coords;
  c["simulation_components"] = json_file::array({probes});
  c.merge_patch(json_file::parse(patch));
  return doc.dump(1);
}

// The walls and the open sides around the zone under test: the flow enters at x = 0 with
// u = 1, leaves at x = 2, slips along z = 0 and z = 2 and sticks at y = 0; zone 4 (y = 2)
// takes `top`. It starts at u = 0.5.
std::string top_of(const std::string& top) {
  return R"({"fluid": {"initial_condition": {"value": [0.5, 0.0, 0.0]},
    "boundary_conditions": [
      {"type": "velocity_value", "zone_indices": [1], "value": [1.0, 0.0, 0.0]},
      {"type": "outflow", "zone_indices": [2]}, {"type": "no_slip", "zone_indices": [3]},
      {"type": "symmetry", "zone_indices": [5, 6]}, )" +
         top + "]}}";
}

// The fluid frozen in the initial condition `ic` (inside every zone a velocity_value of 0).
std::string frozen_start(const std::string& ic) {
  return R"({"fluid": {"freeze": true, "initial_condition": )" + ic + R"(,
    "boundary_conditions": [{"type": "velocity_value", "zone_indices": [1, 2, 3, 4, 5, 6],
                             "value": [0.0, 0.0, 0.0]}]}})";
}

// The inflow side x = 0 with `profile`: the wall z = 0 sticks, the other sides slip or open.
std::string inflow_of(const std::string& profile) {
  return R"({"fluid": {"boundary_conditions": [
      {"type": "blasius_profile", "zone_indices": [1], )" +
         profile + R"(},
      {"type": "outflow", "zone_indices": [2]}, {"type": "no_slip", "zone_indices": [5]},
      {"type": "symmetry", "zone_indices": [3, 4, 6]}]}})";
}

double tanh_profile(double y, double delta, double u) {
  return u * std::pow(std::tanh(std::pow(1.6871836865901948 * y / delta, 1.6666666666666667)),
                      0.6);
}

// A body at rest heated by a flux 1 through x = 0, the other sides insulated, until t = 0.25.
std::string heated_wall(double lambda, double cp) {
  json_file patch = json_file::parse(R"({"time": {"end_time": 0.25},
      "fluid": {"freeze": true, "boundary_conditions": [
        {"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]}]},
      "scalar": {"initial_condition": {"type": "uniform", "value": 0.0},
        "boundary_conditions": [
          {"type": "neumann", "zone_indices": [1], "flux": 1.0},
          {"type": "neumann", "zone_indices": [2, 3, 4, 5, 6], "flux": 0.0}],
        "solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                   "absolute_tolerance": 1e-13, "max_iterations": 800}}})");
  patch["scalar"]["lambda"] = lambda;
  patch["scalar"]["cp"] = cp;
  return patch.dump();
}

using values = std::vector<std::vector<double>>;  // per point: the fields of the last output

struct documented_t {
  const char* what;
  const char* sentence;  // stands in docs/case-file.md, line breaks read as blanks
  std::string patch;
  std::vector<std::array<double, 3>> at;
  const char* fields;
  std::function<void(const values&)> check;
};

void expect_held(double got, double want) { EXPECT_NEAR(got, want, 1e-12); }
void expect_moved(double got, double from) { EXPECT_GT(std::fabs(got - from), 1e-4) << got; }
// The components `comps` are 0 at every point.
void expect_zero(const values& v, std::initializer_list<int> comps) {
  for (const auto& p : v)
    for (int c : comps) expect_held(p[static_cast<size_t>(c)], 0.0);
}

const std::vector<std::array<double, 3>> kTop = {{1.0, 2.0, 1.0}, {0.5, 2.0, 1.5}};

// On the top (normal y): u and w where they started, v moved by the flow.
void tangential_held(const values& v) {
  expect_zero(v, {2});
  for (const auto& p : v) {
    expect_held(p[0], 0.5);
    expect_moved(p[1], 0.0);
  }
}

std::vector<documented_t> rows() {
  std::vector<documented_t> r;
  r.push_back({"normal_outflow holds the tangential velocity",
               "\"normal_outflow\" | | pressure 0; the normal velocity component free, the two "
               "tangential ones held at the value they start with",
               top_of(R"({"type": "normal_outflow", "zone_indices": [4]})"), kTop,
               R"(["u", "v", "w"])", tangential_held});
  r.push_back({"normal_outflow+dong holds it too",
               "\"normal_outflow+dong\" | `delta` (real, 0.01), `velocity_scale` (real, 1.0) | "
               "the velocity as \"normal_outflow\"",
               top_of(R"({"type": "normal_outflow+dong", "zone_indices": [4]})"), kTop,
               R"(["u", "v", "w"])", tangential_held});
  r.push_back({"outflow leaves every component free",
               "\"outflow\" | | pressure 0; all three velocity components free",
               top_of(R"({"type": "outflow", "zone_indices": [4]})"), kTop, R"(["u", "v", "w"])",
               [](const values& v) {
                 for (const auto& p : v) {
                   expect_moved(p[0], 0.5);
                   expect_moved(p[1], 0.0);
                 }
               }});
  r.push_back({"symmetry zeroes the normal component alone",
               "\"symmetry\" | | the velocity component normal to the zone 0, the two tangential "
               "ones free; no pressure condition",
               top_of(R"({"type": "symmetry", "zone_indices": [4]})"), kTop, R"(["u", "v", "w"])",
               [](const values& v) {
                 expect_zero(v, {1});
                 for (const auto& p : v) EXPECT_GT(p[0], 0.5 + 1e-4);  // towards the inflow's 1
               }});
  r.push_back({"the blasius start along x takes z as the wall distance",
               "the wall distance is the coordinate z for a free stream along x",
               frozen_start(R"({"type": "blasius", "delta": 1.0, "approximation": "tanh",
                                "freestream_velocity": [2.0, 0.0, 0.0]})"),
               {{0.5, 0.5, 0.5}, {1.5, 1.0, 0.5}, {1.0, 1.5, 1.5}}, R"(["u", "v", "w"])",
               [](const values& v) {
                 const double z[3] = {0.5, 0.5, 1.5};
                 for (int k = 0; k < 3; ++k)
                   EXPECT_NEAR(v[k][0], tanh_profile(z[k], 1.0, 2.0), 1e-12) << k;
                 expect_zero(v, {1, 2});
               }});
  r.push_back({"the blasius start along y takes x",
               "x for one along y and y for one along z",
               frozen_start(R"({"type": "blasius", "delta": 4.0, "approximation": "linear",
                                "freestream_velocity": [0.0, 1.0, 0.0]})"),
               {{0.5, 1.5, 1.0}, {1.5, 0.5, 0.5}}, R"(["u", "v", "w"])", [](const values& v) {
                 EXPECT_NEAR(v[0][1], 0.125, 1e-12);
                 EXPECT_NEAR(v[1][1], 0.375, 1e-12);
                 expect_zero(v, {0, 2});
               }});
  r.push_back({"a free stream along no one positive axis changes nothing",
               "a free stream that is not along one positive axis ([1, 1, 0], [-1, 0, 0], [0, 0, "
               "0]) leaves the velocity as it was (0 at the start)",
               frozen_start(R"({"type": "blasius", "delta": 1.0, "approximation": "linear",
                                "freestream_velocity": [-1.0, 0.0, 0.0]})"),
               {{0.5, 0.5, 0.5}, {1.5, 1.0, 1.5}}, R"(["u", "v", "w"])", [](const values& v) {
                 expect_zero(v, {0, 1, 2});
               }});
  r.push_back({"blasius_profile on a side normal to x sets u from z, tanh taken",
               "on a side whose normal is along x it sets u from z",
               inflow_of(R"("delta": 1.0, "approximation": "tanh",
                            "freestream_velocity": [1.0, 0.0, 0.0])"),
               {{0.0, 1.0, 0.5}, {0.0, 0.5, 1.5}}, R"(["u", "v", "w"])", [](const values& v) {
                 EXPECT_NEAR(v[0][0], tanh_profile(0.5, 1.0, 1.0), 1e-12);
                 EXPECT_NEAR(v[1][0], tanh_profile(1.5, 1.0, 1.0), 1e-12);
                 expect_zero(v, {1, 2});
               }});
  // Heat let in through x = 0 into a body at rest: at t = 0.25 the semi-infinite solid's
  // surface is at 2 q / lambda sqrt(alpha t / pi) = 0.3989 (alpha = lambda / (rho cp) = 2),
  // where a flux of ds/dn alone would give twice that; the far side x = 2 has warmed little.
  r.push_back({"a scalar's neumann flux is lambda ds/dn into the fluid, positive heats",
               "The `flux` of \"neumann\" is the conductive flux lambda ds/dn into the domain, with n the "
               "outward normal of the zone: the heat that enters per unit area and time, so that a "
               "positive flux heats",
               heated_wall(2.0, 1.0), {{0.0, 1.0, 1.0}, {2.0, 1.0, 1.0}}, R"(["s"])",
               [](const values& v) {
                 EXPECT_NEAR(v[0][0], std::sqrt(0.5 / M_PI), 0.002);
                 EXPECT_GT(v[1][0], 0.0);
                 EXPECT_LT(v[1][0], 0.05);
               }});
  // The same with cp 2: alpha = 1 and the surface at sqrt(0.25 / pi) = 0.2821.
  r.push_back({"the heat capacity slows the heating as the diffusivity says",
               "the semi-infinite solid's 2 flux / lambda sqrt(alpha t / pi) with the diffusivity "
               "alpha = lambda / (rho cp)",
               heated_wall(2.0, 2.0), {{0.0, 1.0, 1.0}}, R"(["s"])", [](const values& v) {
                 EXPECT_NEAR(v[0][0], std::sqrt(0.25 / M_PI), 0.002);
               }});
  return r;
}

}  // namespace

TEST(ConditionsReference, WhatTheConditionsDoIsWhatTheDocumentSays) {
  const std::string doc = vork::test::one_line(
      vork::test::read_file((source_dir() / "docs/case-file.md").string()));
  ASSERT_FALSE(doc.empty()) << "docs/case-file.md not found under " << source_dir();
  const vork::test::scratch_dir scratch("conditions_doc");
  vork::test::vmsh_box_write(scratch / "box.vmsh", 2, 2, 2);
  const std::vector<documented_t> table = rows();
  for (size_t k = 0; k < table.size(); ++k) {
    const documented_t& row = table[k];
    SCOPED_TRACE(row.what);
    EXPECT_NE(doc.find(row.sentence), std::string::npos) << "not in docs/case-file.md";
    const fs::path dir = scratch.path() / ("row" + std::to_string(k));
    fs::create_directories(dir);
    fs::copy_file(scratch / "box.vmsh", dir / "box.vmsh");
    std::ofstream(dir / "case.json") << case_text(row.patch, row.at, row.fields);
    const vork::test::run_result r = vork::test::run_command(
        "ulimit -t 120; " + std::string(VORK_BINARY_DIR) + "/vork case.json", dir.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const vork::test::probes_table t = vork::test::read_probes_csv((dir / "probes.csv").string());
    ASSERT_FALSE(t.blocks.empty());
    ASSERT_EQ(t.coords.size(), row.at.size());
    // The probes file orders the points by the ranks holding them: on one rank, as given.
    values last;
    for (size_t p = 0; p < row.at.size(); ++p) {
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(t.coords[p][c], row.at[p][c], 1e-12);
      last.emplace_back(t.blocks.back()[p].begin() + 1, t.blocks.back()[p].end());
    }
    row.check(last);
  }
}
