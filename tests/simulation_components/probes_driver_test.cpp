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
#include "probes_csv.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

// Five steps of a uniform flow [1, 0, 0] held by its walls, with the probes entry `probes`.
json_file uniform_case(const std::string& out, const json_file& probes) {
  json_file doc = json_file::parse(R"({"case": {
    "mesh_file": "box.vmsh", "output_checkpoints": false, "output_at_end": false,
    "time": {"start_time": 0.0, "end_time": 0.05, "timestep": 0.01},
    "numerics": {"time_order": 2, "polynomial_order": 3, "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 10.0,
              "initial_condition": {"type": "uniform", "value": [1.0, 0.0, 0.0]},
              "boundary_conditions": [{"type": "velocity_value", "zone_indices": [1, 2, 3, 4, 5, 6],
                                       "value": [1.0, 0.0, 0.0]}],
              "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                                  "absolute_tolerance": 1e-13, "max_iterations": 800},
              "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                                  "absolute_tolerance": 1e-13, "max_iterations": 800},
              "output_control": "never"}}})");
  doc["case"]["output_directory"] = out;
  doc["case"]["simulation_components"] = json_file::array({probes});
  return doc;
}

test::run_result run(const test::scratch_dir& dir, const std::string& name, int ranks,
                     const json_file& doc) {
  std::ofstream(dir / (name + ".json")) << doc.dump(2);
  // A rank left waiting would hang the job: the timeout turns that into a failure.
  return test::run_command("timeout 120 " + std::string(VORK_MPIEXEC) + " -n " +
                               std::to_string(ranks) + " " + VORK_BINARY_DIR + "/vork " + name +
                               ".json",
                           dir.path().string());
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
