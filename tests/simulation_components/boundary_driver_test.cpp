// The program with the boundary components: `vork case.json` on one and two ranks of a frozen
// uniform flow writes the flux and reduction tables in the output directory (an absolute name
// where it says) and logs the marked points and the force rows, the same on both rank counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/json_utils.hpp"
#include "probes_csv.hpp"
#include "support/doc_recipe.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

// Three steps of the uniform flow [1, 0, 0], frozen: in through zone 1, out through zone 2.
json_file frozen_case(const std::string& tag, const std::string& absolute_csv) {
  json_file doc = json_file::parse(R"({"case": {
    "mesh_file": "box.vmsh", "output_checkpoints": false, "output_at_end": false,
    "time": {"start_time": 0.0, "end_time": 0.03, "timestep": 0.01},
    "numerics": {"time_order": 2, "polynomial_order": 3, "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 10.0, "freeze": true,
              "initial_condition": {"type": "uniform", "value": [1.0, 0.0, 0.0]},
              "boundary_conditions": [
                {"type": "velocity_value", "zone_indices": [1], "value": [1.0, 0.0, 0.0]},
                {"type": "outflow", "zone_indices": [2]},
                {"type": "symmetry", "zone_indices": [3, 4, 5, 6]}],
              "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                                  "absolute_tolerance": 1e-10, "max_iterations": 800},
              "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                                  "absolute_tolerance": 1e-10, "max_iterations": 800},
              "output_control": "never"}}})");
  doc["case"]["output_directory"] = tag + "_out";
  doc["case"]["simulation_components"] = json_file::array(
      {json_file::parse(R"({"type": "boundary_flux", "name": "outlet", "zone_indices": [2],
                            "field_names": ["u", "v", "w"], "output_filename": ")" + tag +
                        R"(_out2.csv"})"),
       json_file::parse(R"({"type": "boundary_flux", "name": "inlet", "zone_indices": [1],
                            "field_names": ["u", "v", "w"], "output_filename": ")" +
                        absolute_csv + R"("})"),
       json_file::parse(R"({"type": "boundary_operation", "zone_indices": [2],
                            "field_name": "u", "operations": ["integral"],
                            "output_filename": ")" + tag + R"(_op.csv"})"),
       json_file::parse(R"({"type": "force_torque", "zone_id": 2,
                            "center": [0.0, 0.0, 0.0]})")});
  return doc;
}

// Every number of the rows after the header of a boundary table.
std::vector<std::vector<double>> table(const std::string& path, std::size_t cols) {
  const std::vector<std::string> ls = test::file_lines(path);
  std::vector<std::vector<double>> rows;
  for (std::size_t i = 1; i < ls.size(); ++i) rows.push_back(test::numeric_row(ls[i], cols, i));
  return rows;
}

// The four numbers of every force row of the log, in order.
std::vector<std::vector<double>> force_rows(const std::string& out) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    if (l.find(", force") == std::string::npos && l.find(", torque") == std::string::npos)
      continue;
    std::istringstream ls(l.substr(0, l.find(',')));
    std::vector<double> r;
    double step = 0.0;
    ls >> step;
    for (double v; ls >> v;) r.push_back(v);
    rows.push_back(r);
  }
  return rows;
}

}  // namespace

TEST(BoundaryDriver, FrozenUniformFlowOnOneAndTwoRanks) {
  const test::scratch_dir dir("boundary_driver");
  test::vmsh_box_write(dir / "box.vmsh", 2, 2, 2);
  std::vector<std::vector<double>> first_flux, first_force;
  for (int ranks : {1, 2}) {
    SCOPED_TRACE(ranks);
    const std::string tag = "np" + std::to_string(ranks);
    const std::string in1_csv = dir / (tag + "_in1.csv");
    std::ofstream(dir / (tag + ".json")) << frozen_case(tag, in1_csv).dump(2);
    // A stale table of the same name is replaced at the first row.
    std::filesystem::create_directories(dir / (tag + "_out"));
    std::ofstream(dir / (tag + "_out/" + tag + "_op.csv")) << "old,table\n1,2\n";
    const test::run_result r = test::run_command(
        "timeout 120 " + std::string(VORK_MPIEXEC) + " -n " + std::to_string(ranks) + " " +
            VORK_BINARY_DIR + "/vork " + tag + ".json",
        dir.path().string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Normal end."), std::string::npos);
    // Relative names go to the output directory, the absolute one where it says.
    const std::filesystem::path out = dir / (tag + "_out");
    EXPECT_FALSE(std::filesystem::exists(dir / (tag + "_out2.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir / (tag + "_op.csv")));
    EXPECT_FALSE(std::filesystem::exists(out / (tag + "_in1.csv")));
    EXPECT_EQ(test::file_lines(out / (tag + "_out2.csv"))[0], "tstep,time,flux");
    EXPECT_EQ(test::file_lines(out / (tag + "_op.csv"))[0], "tstep,time,integral");
    const auto out2 = table(out / (tag + "_out2.csv"), 3);
    const auto in1 = table(in1_csv, 3);
    const auto op = table(out / (tag + "_op.csv"), 3);
    // Each of the three zones is 4 facets of 16 points, counted over all ranks.
    std::size_t marked = 0;
    for (std::size_t p = r.out.find("Marked boundary quadrature points: 64\n");
         p != std::string::npos; p = r.out.find("Marked boundary quadrature points: 64\n", p + 1))
      ++marked;
    EXPECT_EQ(marked, 3u) << r.out;
    ASSERT_EQ(out2.size(), 3u);
    ASSERT_EQ(in1.size(), 3u);
    ASSERT_EQ(op.size(), 3u);
    std::vector<double> flux;
    for (std::size_t s = 0; s < 3; ++s) {
      EXPECT_EQ(out2[s][0], s + 1.0);
      EXPECT_NEAR(out2[s][1], 0.01 * (s + 1), 1e-15);
      // Area 4, flow leaving through zone 2 and entering through zone 1.
      EXPECT_NEAR(out2[s][2], -4.0, 1e-12);
      EXPECT_NEAR(in1[s][2], 4.0, 1e-12);
      EXPECT_NEAR(op[s][2], 4.0, 1e-12);
      flux.insert(flux.end(), {out2[s][2], in1[s][2], op[s][2]});
    }
    const auto force = force_rows(r.out);
    ASSERT_EQ(force.size(), 18u) << r.out;
    for (std::size_t k = 0; k < force.size(); ++k) {
      ASSERT_EQ(force[k].size(), 4u);
      EXPECT_EQ(force[k][2], 0.0) << "pressure, row " << k;
    }
    if (first_flux.empty()) {
      first_flux = {flux};
      first_force = force;
      continue;
    }
    for (std::size_t i = 0; i < flux.size(); ++i) EXPECT_NEAR(flux[i], first_flux[0][i], 1e-12);
    for (std::size_t k = 0; k < force.size(); ++k)
      for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(force[k][c], first_force[k][c], 1e-12);
  }
}

// The reference's recipe turns the force rows of a log into one table row per step and zone
// that holds the numbers of the log's six rows.
TEST(BoundaryDriver, TheDocumentedForceRecipeTabulatesTheLog) {
  const std::string recipe = test::doc_recipe("docs/case-file.md", "force_torque");
  ASSERT_FALSE(recipe.empty()) << "no force_torque recipe in docs/case-file.md";
  if (!test::have_pandas()) GTEST_SKIP() << "pandas is missing (install python3-pandas)";
  const test::scratch_dir dir("boundary_driver_recipe");
  test::vmsh_box_write(dir / "box.vmsh", 2, 2, 2);
  std::ofstream(dir / "f.json") << frozen_case("f", dir / "f_in1.csv").dump(2);
  const test::run_result r = test::run_command(
      "timeout 120 " + std::string(VORK_MPIEXEC) + " -n 1 " + VORK_BINARY_DIR +
          "/vork f.json > log.txt",
      dir.path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  std::ofstream(dir / "read.py")
      << recipe << "import sys\n"
         "t = read_forces(sys.argv[1])\n"
         "for (step, time, zone), row in t.iterrows():\n"
         "    print(step, repr(time), zone, *(repr(row[(q, w)]) for w in ['forcex', 'forcey',\n"
         "          'forcez', 'torquex', 'torquey', 'torquez']\n"
         "          for q in ['total', 'pressure', 'viscous']))\n";
  const test::run_result py =
      test::run_command("/usr/bin/python3 read.py log.txt", dir.path().string());
  ASSERT_EQ(py.status, 0) << py.err;
  std::ifstream log_in(dir / "log.txt");
  const auto log_rows = force_rows(std::string((std::istreambuf_iterator<char>(log_in)),
                                               std::istreambuf_iterator<char>()));
  ASSERT_EQ(log_rows.size(), 18u);
  std::istringstream table_in(py.out);
  int32_t steps = 0;
  for (std::string l; std::getline(table_in, l); ++steps) {
    std::istringstream ls(l);
    int32_t step = 0, zone = 0;
    double t = 0.0;
    ls >> step >> t >> zone;
    EXPECT_EQ(step, steps + 1);
    EXPECT_EQ(zone, 2);
    for (std::size_t m = 0; m < 6; ++m) {
      const std::vector<double>& row = log_rows[6 * steps + m];
      EXPECT_EQ(t, row[0]);
      for (std::size_t q = 1; q <= 3; ++q) {
        double v = 0.0;
        ls >> v;
        EXPECT_EQ(v, row[q]) << l;
      }
    }
  }
  EXPECT_EQ(steps, 3) << py.out;
}
