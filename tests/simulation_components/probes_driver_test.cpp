// The program with a probes component: `vork case.json` on one, two and four ranks of a
// uniform flow writes the same probes file (up to the order of the points), and a bad point
// generator stops the job instead of leaving ranks waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/json_utils.hpp"
#include "driver_case.hpp"
#include "probes_csv.hpp"
#include "support/doc_recipe.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

// Five steps of a uniform flow [1, 0, 0] held by its walls, with the probes entry `probes`.
json_file uniform_case(const std::string& out, const json_file& probes) {
  return test::uniform_flow_case(out, json_file::array({probes}), 3, 0.05,
                                 json_file::parse("[1.0, 0.0, 0.0]"));
}

test::run_result run(const test::scratch_dir& dir, const std::string& name, int ranks,
                     const json_file& doc) {
  return test::run_vork(dir, name, ranks, doc);
}

}  // namespace

TEST(ProbesDriver, UniformFlowOnOneTwoAndFourRanks) {
  const test::scratch_dir dir("probes_driver");
  test::vmsh_box_write(dir / "box.vmsh", 4, 2, 2);
  const json_file probes = json_file::parse(R"({"type": "probes", "fields": ["u", "v"],
      "output_file": "probes.csv",
      "points": [{"type": "points", "coordinates": [0.3, 0.4, 0.5, 3.7, 1.6, 1.5]},
                 {"type": "line", "start": [1.25, 0.5, 1.0], "end": [2.75, 1.5, 1.0],
                  "amount": 2}]})");
  std::vector<std::array<double, 3>> first;
  for (int ranks : {1, 2, 4}) {
    SCOPED_TRACE(ranks);
    const std::string name = "np" + std::to_string(ranks);
    const test::run_result r = run(dir, name, ranks, uniform_case(name, probes));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line : {"Number of probes:      4", "Number of fields:      2", "Normal end."})
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    const std::string file = dir / (name + "/probes.csv");
    EXPECT_EQ(test::file_lines(file)[0], "4,2,u,v");
    const test::probes_table t = test::read_probes_csv(file);
    ASSERT_EQ(t.coords.size(), 4u);
    EXPECT_EQ(t.blocks.size(), 5u);
    for (const auto& block : t.blocks) {
      for (const auto& row : block) {
        EXPECT_NEAR(row[1], 1.0, 1e-10);
        EXPECT_NEAR(row[2], 0.0, 1e-10);
      }
    }
    std::vector<std::array<double, 3>> coords = t.coords;
    std::sort(coords.begin(), coords.end());
    if (first.empty()) first = coords;
    EXPECT_EQ(coords, first);
  }
}

TEST(ProbesDriver, BadGeneratorStopsTheJobOnTwoRanks) {
  const test::scratch_dir dir("probes_driver_bad");
  test::vmsh_box_write(dir / "box.vmsh", 2, 1, 1);
  const json_file probes = json_file::parse(R"({"type": "probes", "fields": ["u"],
      "output_file": "probes.csv",
      "points": [{"type": "circle", "center": [1.0, 0.5, 0.5], "normal": [0.0, 0.0, 1.0],
                  "radius": 0.25, "amount": 4, "axis": "X"}]})");
  const test::run_result r = run(dir, "bad", 2, uniform_case("out", probes));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.status, 124) << "timed out: a rank was left waiting";
  EXPECT_NE(r.err.find(" *** ERROR: Invalid axis. Parameter case.simulation_components[0].points[0]"
                       ".axis is \"X\", but must be \"x\", \"y\" or \"z\" ***"),
            std::string::npos)
      << r.out << r.err;
}

// The reference's pandas recipe reads a probes file of two runs (the second appends its own
// header, coordinates and rows) into one table holding every point at every output.
TEST(ProbesDriver, TheDocumentedPandasRecipeReadsTheFile) {
  const std::string recipe = test::doc_recipe("docs/case-file.md", "probes");
  ASSERT_FALSE(recipe.empty()) << "no probes recipe in docs/case-file.md";
  if (!test::have_pandas()) GTEST_SKIP() << "pandas is missing (install python3-pandas)";
  const test::scratch_dir dir("probes_driver_pandas");
  test::vmsh_box_write(dir / "box.vmsh", 2, 1, 1);
  const json_file probes = json_file::parse(R"({"type": "probes", "fields": ["u", "v"],
      "output_file": "probes.csv",
      "points": [{"type": "line", "start": [0.25, 0.5, 0.5], "end": [1.75, 0.5, 0.5],
                  "amount": 3}]})");
  for (int run_no = 0; run_no < 2; ++run_no) {
    const test::run_result r = run(dir, "pandas", 1, uniform_case("out", probes));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  std::ofstream(dir / "read.py") << recipe
                                 << "import sys\nprint(read_probes(sys.argv[1]).to_csv("
                                    "index=False, float_format='%.17g'), end='')\n";
  const test::run_result py = test::run_command(
      "/usr/bin/python3 read.py out/probes.csv", dir.path().string());
  ASSERT_EQ(py.status, 0) << py.err;
  std::stringstream table(py.out);
  std::string line;
  std::getline(table, line);
  EXPECT_EQ(line, "time,point,x,y,z,u,v");
  std::vector<std::vector<double>> rows;
  while (std::getline(table, line)) {
    std::vector<double> row;
    std::stringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) row.push_back(std::stod(cell));
    ASSERT_EQ(row.size(), 7u) << line;
    rows.push_back(row);
  }
  // Two runs of five outputs of three points; every point of the line at every output.
  ASSERT_EQ(rows.size(), 30u) << py.out;
  std::vector<double> xs;
  for (const auto& row : rows) {
    EXPECT_NEAR(row[5], 1.0, 1e-10);
    EXPECT_NEAR(row[6], 0.0, 1e-10);
    EXPECT_DOUBLE_EQ(row[3], 0.5);
    EXPECT_DOUBLE_EQ(row[4], 0.5);
    xs.push_back(row[2]);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  EXPECT_EQ(xs, (std::vector<double>{0.25, 1.0, 1.75}));
  // Each run's times rise from 0.01 to 0.05, the second after the first.
  EXPECT_NEAR(rows.front()[0], 0.01, 1e-12);
  EXPECT_NEAR(rows[14][0], 0.05, 1e-12);
  EXPECT_NEAR(rows[15][0], 0.01, 1e-12);
  EXPECT_NEAR(rows.back()[0], 0.05, 1e-12);
}

// A case whose second component stops at set-up leaves no probes file: the first component
// writes nothing before every component has been set up.
TEST(ProbesDriver, AStopInALaterComponentLeavesNoFile) {
  const test::scratch_dir dir("probes_driver_nofile");
  test::vmsh_box_write(dir / "box.vmsh", 2, 1, 1);
  const json_file components = json_file::parse(R"([
      {"type": "probes", "fields": ["u"], "output_file": "probes.csv",
       "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]},
      {"type": "fluid_stats", "start_time": 68}])");
  const test::run_result r =
      run(dir, "nofile", 2,
          test::uniform_flow_case("out", components, 3, 0.05,
                                  json_file::parse("[1.0, 0.0, 0.0]")));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.status, 124) << "timed out: a rank was left waiting";
  EXPECT_NE(r.err.find(" *** In simulation component 2 (type fluid_stats) of "
                       "case.simulation_components ***\n *** ERROR: Parameter start_time is "
                       "neither a real nor a string. case.simulation_components[1].start_time "
                       "holds 68. ***"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out/probes.csv"));
}
