// The program with statistics: `vork case.json` on one and two ranks of a frozen uniform flow
// on the Taylor-Green mesh writes the 3-D series of the fluid statistics, a CSV profile and a
// spatial-average plane, with the same known means on both rank counts; bad averaging
// directions stop the job on every rank; the reference's pandas line merges a profile's rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/json_utils.hpp"
#include "driver_case.hpp"
#include "probes_csv.hpp"
#include "support/doc_recipe.hpp"
#include "support/fld_bytes.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

constexpr int32_t lx = 4;

// The 4 x 4 x 3 periodic mesh of the Taylor-Green example.
void copy_mesh(const test::scratch_dir& dir) {
  const char* src = std::getenv("VORK_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  std::filesystem::copy_file(std::filesystem::path(src) / "examples/taylor_green/taylor_green.vmsh",
                             dir / "taylor_green.vmsh");
}

// 30 steps of the frozen uniform flow [2, 0, 0] with the components `comps`.
json_file frozen_case(const std::string& out, const json_file& comps) {
  json_file doc = json_file::parse(R"({"case": {
    "mesh_file": "taylor_green.vmsh", "output_checkpoints": false, "output_at_end": false,
    "time": {"start_time": 0.0, "end_time": 0.3, "timestep": 0.01},
    "numerics": {"time_order": 2, "polynomial_order": 3, "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 10.0, "freeze": true,
              "initial_condition": {"type": "uniform", "value": [2.0, 0.0, 0.0]},
              "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                                  "absolute_tolerance": 1e-10, "max_iterations": 800},
              "pressure_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                                  "absolute_tolerance": 1e-10, "max_iterations": 800},
              "output_control": "never"}}})");
  doc["case"]["output_directory"] = out;
  doc["case"]["simulation_components"] = comps;
  return doc;
}

test::run_result run(const test::scratch_dir& dir, const std::string& name, int ranks,
                     const json_file& doc) {
  std::ofstream(dir / (name + ".json")) << doc.dump(2);
  return test::run_command("timeout 120 " + std::string(VORK_MPIEXEC) + " -n " +
                               std::to_string(ranks) + " " + VORK_BINARY_DIR + "/vork " + name +
                               ".json",
                           dir.path().string());
}

// The CSV as pandas.read_csv(path, header=None) sees it, grouped by column 0.
std::map<double, std::vector<std::vector<double>>> csv_groups(const std::string& path,
                                                              size_t& columns) {
  std::map<double, std::vector<std::vector<double>>> g;
  columns = 0;
  for (const std::string& line : test::file_lines(path)) {
    std::vector<double> row;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) row.push_back(std::stod(cell));
    if (columns == 0) columns = row.size();
    EXPECT_EQ(row.size(), columns) << line;
    g[row[0]].push_back(row);
  }
  return g;
}

}  // namespace

TEST(StatsDriver, FrozenUniformFlowOnOneAndTwoRanks) {
  const test::scratch_dir dir("stats_driver");
  copy_mesh(dir);
  const json_file comps = json_file::parse(R"([
      {"type": "fluid_stats", "set_of_stats": "basic", "output_control": "tsteps",
       "output_value": 10},
      {"type": "fluid_stats", "name": "prof", "set_of_stats": "basic", "avg_direction": "xz",
       "output_filename": "profile", "output_control": "tsteps", "output_value": 10},
      {"type": "spatial_average", "fields": ["u", "v", "w", "p"], "avg_direction": "y",
       "output_control": "tsteps", "output_value": 10}])");
  for (int ranks : {1, 2}) {
    SCOPED_TRACE(ranks);
    const std::string name = "np" + std::to_string(ranks);
    const test::run_result r = run(dir, name, ranks, frozen_case(name, comps));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line : {"Start time:   0.0000000E+00", "Set of statistics: basic",
                             "Averaging in direction: xz",
                             "Simulationtime since last sample:  0.1000000E-01", "Normal end."})
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    const std::string out = dir / name;
    // 3-D series: zeros at the start (nothing sampled yet), then the means of each interval;
    // the end-of-run pass at the last step writes no second, empty copy of the last.
    EXPECT_TRUE(std::filesystem::exists(out + "/fluid_stats00.nek5000"));
    EXPECT_FALSE(std::filesystem::exists(out + "/fluid_stats00.f00004"));
    for (int k = 0; k <= 3; ++k) {
      SCOPED_TRACE(k);
      const test::fld_bytes f = test::read_fld_bytes(out + "/fluid_stats00.f0000" +
                                                     std::to_string(k));
      EXPECT_EQ(f.word, 4);
      EXPECT_EQ(f.nel, 48);
      EXPECT_EQ(f.code, k == 0 ? "XUPTS06" : "UPTS06");
      ASSERT_NE(f.find("U"), nullptr);
      ASSERT_NE(f.find("S01"), nullptr);
      const bool sampled = k >= 1;
      const double u = sampled ? 2.0 : 0.0, uu = sampled ? 4.0 : 0.0;
      double du = 0.0, duu = 0.0, dv = 0.0;
      for (size_t i = 0; i < f.find("U")->comp[0].size(); ++i) {
        du = std::fmax(du, std::fabs(f.find("U")->comp[0][i] - u));
        dv = std::fmax(dv, std::fabs(f.find("U")->comp[1][i]));
        duu = std::fmax(duu, std::fabs(f.find("S01")->comp[0][i] - uu));
      }
      EXPECT_LT(du, 1e-6);
      EXPECT_LT(dv, 1e-6);
      EXPECT_LT(duu, 1e-6);
    }
    // Profile over x and z: 4 element layers along y, lx levels each, per write (one write
    // at the last step, as above).
    size_t cols = 0;
    const auto groups = csv_groups(out + "/profile.csv", cols);
    EXPECT_EQ(cols, 13u);
    ASSERT_EQ(groups.size(), 4u);
    constexpr size_t per_write = 4 * lx;
    for (const auto& [t, rows] : groups) {
      SCOPED_TRACE(t);
      ASSERT_EQ(rows.size(), per_write);
      for (size_t i = 0; i < rows.size(); ++i) {
        if (i % per_write != 0) EXPECT_GT(rows[i][1], rows[i - 1][1] - 1e-12);
        const bool sampled = t > 0.0 && i < per_write;
        EXPECT_NEAR(rows[i][3], sampled ? 2.0 : 0.0, 1e-10);  // mean_u
        EXPECT_NEAR(rows[i][7], sampled ? 4.0 : 0.0, 1e-10);  // mean_uu
      }
      EXPECT_NEAR(rows[0][1], 0.0, 1e-10);
      EXPECT_NEAR(rows[per_write - 1][1], 2.0 * M_PI, 1e-6);
    }
    // The spatial average along y: a plane of u, v (p in P, w the last scalar).
    const test::fld_bytes plane = test::read_fld_bytes(out + "/spatial_average0.f00003");
    EXPECT_EQ(plane.code, "UPS01");
    EXPECT_EQ(plane.lz, 1);
    EXPECT_EQ(plane.nel, 12);
    ASSERT_NE(plane.find("U"), nullptr);
    for (double x : plane.find("U")->comp[0]) EXPECT_NEAR(x, 2.0, 1e-6);
  }
}

TEST(StatsDriver, BadDirectionsStopTheJobOnTwoRanks) {
  const test::scratch_dir dir("stats_driver_bad");
  copy_mesh(dir);
  struct row {
    const char* comp;
    const char* message;
  };
  const row rows[] = {
      {R"({"type": "spatial_average", "fields": ["u"], "avg_direction": "zy"})",
       "Unsupported avg_direction for spatial_average: zy"},
      {R"({"type": "fluid_stats", "avg_direction": "XZ"})", "homogenous direction not supported"},
  };
  int k = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.comp);
    const std::string name = "bad" + std::to_string(k++);
    const test::run_result res =
        run(dir, name, 2, frozen_case(name, json_file::array({json_file::parse(r.comp)})));
    EXPECT_NE(res.status, 0);
    EXPECT_NE(res.status, 124) << "timed out: a rank was left waiting";
    EXPECT_NE(res.err.find(r.message), std::string::npos) << res.out << res.err;
  }
}

// The reference's pandas line merges the two rows that a profile holds at each plane between
// element layers: a scalar's profile across 4 layers at order 5, scalar_stats_s0.csv, has 24
// rows per output and 21 levels.
TEST(StatsDriver, TheDocumentedProfileMergeGivesOneRowPerLevel) {
  const std::string recipe = test::doc_recipe("docs/case-file.md", "profile_levels");
  ASSERT_FALSE(recipe.empty()) << "no profile_levels recipe in docs/case-file.md";
  if (!test::have_pandas()) GTEST_SKIP() << "pandas is missing (install python3-pandas)";
  const test::scratch_dir dir("stats_driver_levels");
  test::vmsh_box_write(dir / "box.vmsh", 1, 4, 1);
  json_file doc = test::uniform_flow_case(
      "out", json_file::parse(R"([{"type": "scalar_stats", "avg_direction": "xz",
          "set_of_stats": "basic", "output_control": "tsteps", "output_value": 2}])"),
      5, 0.04, json_file::parse("[1.0, 0.0, 0.0]"), true);
  doc["case"]["scalar"] = json_file::parse(R"({"Pe": 10.0, "freeze": true,
      "initial_condition": {"type": "uniform", "value": 2.0},
      "boundary_conditions": [{"type": "dirichlet", "value": 2.0,
                               "zone_indices": [1, 2, 3, 4, 5, 6]}],
      "solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                 "absolute_tolerance": 1e-10}})");
  const test::run_result r = test::run_vork(dir, "levels", 1, doc);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> raw = test::file_lines(dir / "out/scalar_stats_s0.csv");
  ASSERT_FALSE(raw.empty());
  ASSERT_EQ(raw.size() % 24, 0u);
  const size_t outputs = raw.size() / 24;
  EXPECT_GE(outputs, 2u);
  std::ofstream(dir / "merge.py") << recipe
                                  << "print(prof.to_csv(index=False, header=False, "
                                     "float_format='%.17g'), end='')\n";
  const test::run_result py = test::run_command("/usr/bin/python3 merge.py", dir.path().string());
  ASSERT_EQ(py.status, 0) << py.err;
  std::vector<std::vector<double>> rows;
  std::istringstream in(py.out);
  for (std::string line; std::getline(in, line);) {
    std::vector<double> row;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
    ASSERT_EQ(row.size(), 7u) << line;  // time, y, <s>, <us>, <vs>, <ws>, <ss>
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 21 * outputs);
  size_t sampled = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const size_t level = i % 21;
    if (level == 0) EXPECT_NEAR(rows[i][1], 0.0, 1e-12);
    if (level == 20) EXPECT_NEAR(rows[i][1], 4.0, 1e-12);
    if (level > 0) EXPECT_GT(rows[i][1], rows[i - 1][1] + 0.05);  // one row per level
    if (level > 0) EXPECT_EQ(rows[i][0], rows[i - 1][0]);         // within one output
    // Sampled, s = 2 with u = 1; or an output with nothing sampled, zeros.
    const double mean_s = rows[i][2];
    EXPECT_TRUE(std::fabs(mean_s) < 1e-9 || std::fabs(mean_s - 2.0) < 1e-9) << mean_s;
    EXPECT_NEAR(rows[i][3], mean_s, 1e-9);
    EXPECT_NEAR(rows[i][6], mean_s * mean_s, 1e-9);
    sampled += mean_s > 1.0 ? 1 : 0;
  }
  EXPECT_GE(sampled, 21u);
}
