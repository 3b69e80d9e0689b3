// Two cases in one job through the driver, coupled by overset interfaces: the ranks of even
// world rank run case "a", those of odd rank case "b" (VORK_COMM_ID = rank % 2), on two
// overlapping boxes of different order, each taking the velocity at its interface from the
// other. Real Pn/Pn steps through the case loop on 2 and 4 ranks, ended by a time limit so
// that a hang fails instead of blocking the suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "common/json_utils.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "mesh/mesh.hpp"
#include "support/mpi_types_once.hpp"
#include "support/run.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;
using namespace vork::test;
namespace fs = std::filesystem;

namespace {

const std::string vork_bin = std::string(VORK_BINARY_DIR) + "/vork";
const std::string mpiexec = VORK_MPIEXEC;

// The labeled 4 x 2 x 2 box of cells 0.5 wide, shifted by `shift` in x: [shift, shift + 2] x
// [0, 1] x [0, 1].
void write_box(const std::string& path, double shift) {
  ensure_mpi_types();
  mesh_t msh;
  vmsh_box_mesh(msh, 4, 2, 2, false);
  for (int32_t i = 0; i < msh.mpts; ++i) {
    auto& x = msh.points[static_cast<std::size_t>(i)].x;
    x[0] = 0.5 * x[0] + shift;
    x[1] *= 0.5;
    x[2] *= 0.5;
  }
  msh.finalize();
  file_t f;
  f.init(path);
  f.write(msh);
}

// The case on `mesh` at `order`: zone `overset` (x- or x+) is the interface, zone `outflow`
// (0: none) the outflow, every other face holds the uniform flow `value`.
std::string case_file(const std::string& mesh, int order, int overset, int outflow,
                      const std::string& value, const std::string& out) {
  std::string walls;
  for (int z = 1; z <= 6; ++z)
    if (z != overset && z != outflow) walls += (walls.empty() ? "" : ", ") + std::to_string(z);
  std::string bcs = R"({"type": "velocity_value", "zone_indices": [)" + walls +
                    R"(], "value": )" + value + "}, " +
                    R"({"type": "overset_interface", "zone_indices": [)" +
                    std::to_string(overset) + R"(], "order": 2, "log": true})";
  if (outflow != 0)
    bcs += R"(, {"type": "outflow", "zone_indices": [)" + std::to_string(outflow) + "]}";
  return R"({"case": {
    "mesh_file": ")" + mesh + R"(", "output_directory": ")" + out + R"(",
    "output_checkpoints": false, "output_precision": "double",
    "time": {"end_time": 0.078125, "timestep": 0.0078125},
    "numerics": {"time_order": 2, "polynomial_order": )" + std::to_string(order) + R"(,
                 "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 10.0,
      "initial_condition": {"type": "uniform", "value": )" + value + R"(},
      "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-12, "max_iterations": 800},
      "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-12, "max_iterations": 800},
      "boundary_conditions": [)" + bcs + R"(],
      "output_control": "never"}}})";
}

// The job: ranks alternate between the cases, each segment with its own VORK_COMM_ID.
run_result run_pair(const std::string& dir, int ranks) {
  std::string cmd = "timeout 240 " + mpiexec;
  for (int r = 0; r < ranks; ++r)
    cmd += std::string(r ? " :" : "") + " -n 1 -env VORK_COMM_ID " + std::to_string(r % 2) +
           " " + vork_bin + (r % 2 ? " b.json" : " a.json");
  return run_command(cmd, dir);
}

fld_file_data_t read_final(const std::string& path) {
  ensure_mpi_types();
  fld_file_data_t d;
  file_t f;
  f.init(path);
  f.set_counter(0);
  f.read(d);
  return d;
}

}  // namespace

// A uniform flow in a direction crossing both interfaces stays uniform in both cases; case b's
// inflow at its x- face comes from case a only. Every update logs the interface error, which
// stays at round-off.
TEST(OversetCases, UniformFlowCrossesTheInterfaces) {
  const std::string value = "[1.0, 0.5, 0.25]";
  for (const int ranks : {2, 4}) {
    SCOPED_TRACE(ranks);
    const fs::path dir = fs::temp_directory_path() / ("vork_overset_" + std::to_string(ranks));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // a on [0, 2], its interface x = 2; b on [1.25, 3.25], its interface x = 1.25.
    write_box((dir / "a.vmsh").string(), 0.0);
    write_box((dir / "b.vmsh").string(), 1.25);
    std::ofstream(dir / "a.json") << case_file("a.vmsh", 4, 2, 0, value, "out_a");
    std::ofstream(dir / "b.json") << case_file("b.vmsh", 5, 1, 2, value, "out_b");
    const run_result r = run_pair(dir.string(), ranks);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::size_t ends = 0, lines = 0;
    for (std::size_t p = r.out.find("Normal end."); p != std::string::npos;
         p = r.out.find("Normal end.", p + 1))
      ++ends;
    EXPECT_EQ(ends, 2u) << r.out;
    // One line per update: per case, per step, per correction pass.
    const std::regex line(
        R"(Interface BC \| L2 Error:  \(([ 0-9.E+-]{15}),([ 0-9.E+-]{15}),([ 0-9.E+-]{15})\))");
    double worst = 0.0;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line);
         it != std::sregex_iterator(); ++it, ++lines)
      for (int k = 1; k <= 3; ++k) worst = std::max(worst, std::stod((*it)[k].str()));
    EXPECT_EQ(lines, 2u * 10u) << r.out;
    EXPECT_LT(worst, 1e-10) << r.out;
    for (const char* out : {"out_a", "out_b"}) {
      const fld_file_data_t d = read_final((dir / out / "field0.fld").string());
      ASSERT_GT(d.u.size(), 0) << out;
      EXPECT_EQ(d.time, 0.078125) << out;
      double err = 0.0;
      for (int32_t i = 0; i < d.u.size(); ++i)
        err = std::max({err, std::abs(d.u.x()[i] - 1.0), std::abs(d.v.x()[i] - 0.5),
                        std::abs(d.w.x()[i] - 0.25)});
      EXPECT_LT(err, 1e-10) << out;
    }
  }
}
