// The program with a probes component: `vork case.json` on one, two and four ranks of a
// uniform flow writes the same probes file (up to the order of the points), and a bad point
// generator stops the job instead of leaving ranks waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "common/json_utils.hpp"
#include "driver_case.hpp"
#include "probes_csv.hpp"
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
  EXPECT_NE(r.err.find(" *** ERROR: Invalid axis. ***"), std::string::npos) << r.out << r.err;
}
