// Two cases in one job through the driver, coupled by overset interfaces: the ranks of even
// world rank run case "a", those of odd rank case "b" (VORK_COMM_ID = rank % 2), on two
// overlapping boxes, each taking the velocity at its interface from the other. Real Pn/Pn steps through the case loop on 2 and 4 ranks, ended by a time limit so
// that a hang fails instead of blocking the suite.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <array>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// The labeled 4 x 2 x 2 box of cells 0.5 wide, [0, 2] x [0, 1] x [0, 1] moved by (dx, dy, 0).
void write_box(const std::string& path, double dx, double dy) {
  ensure_mpi_types();
  mesh_t msh;
  vmsh_box_mesh(msh, 4, 2, 2, false);
  for (int32_t i = 0; i < msh.mpts; ++i) {
    auto& x = msh.points[static_cast<std::size_t>(i)].x;
    x[0] = 0.5 * x[0] + dx;
    x[1] = 0.5 * x[1] + dy;
    x[2] *= 0.5;
  }
  msh.finalize();
  file_t f;
  f.init(path);
  f.write(msh);
}

// The case on `mesh` at `order` with the boundary conditions `bcs` and the uniform initial
// velocity `value`, fields in double precision into `out` at the end only.
std::string case_file(const std::string& mesh, int order, const std::string& bcs,
                      const std::string& value, const std::string& out,
                      const std::string& time = R"("end_time": 0.078125, "timestep": 0.0078125)",
                      double re = 10.0, int schwarz = 0) {
  return R"({"case": {
    "mesh_file": ")" + mesh + R"(", "output_directory": ")" + out + R"(",
    "output_checkpoints": false, "output_precision": "double",
    "time": {)" + time + R"(},
    "numerics": {"time_order": 2, "polynomial_order": )" + std::to_string(order) + R"(,
                 "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": )" + std::to_string(re) + R"(,
      "schwarz_iterations": )" + std::to_string(schwarz) + R"(,
      "initial_condition": {"type": "uniform", "value": )" + value + R"(},
      "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-12, "max_iterations": 800},
      "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-12, "max_iterations": 800},
      "boundary_conditions": [)" + bcs + R"(],
      "output_control": "never"}}})";
}

std::string bc(const std::string& type, const std::string& zones, const std::string& more = "") {
  return R"({"type": ")" + type + R"(", "zone_indices": [)" + zones + "]" + more + "}";
}

const std::string overset_bc = R"(, "order": 2, "log": true)";

// Writes the two boxes (b moved by (dx, dy, 0)) and case files into a fresh directory.
std::string pair_dir(const std::string& tag, double dx, double dy, const std::string& a_json,
                     const std::string& b_json) {
  const fs::path dir =
      fs::temp_directory_path() / ("vork_overset_" + std::to_string(::getpid()) + "_" + tag);
  fs::remove_all(dir);
  fs::create_directories(dir);
  write_box((dir / "a.vmsh").string(), 0.0, 0.0);
  write_box((dir / "b.vmsh").string(), dx, dy);
  std::ofstream(dir / "a.json") << a_json;
  std::ofstream(dir / "b.json") << b_json;
  return dir.string();
}

// The job: ranks alternate between the cases, each segment with its own VORK_COMM_ID. On
// fewer cores than `ranks` the job takes as many pairs of ranks as fit.
run_result run_pair(const std::string& dir, int wanted) {
  const int ranks = vork::test::fitting_ranks(wanted, 2);
  std::string cmd = "timeout 240 " + mpiexec;
  for (int r = 0; r < ranks; ++r)
    cmd += std::string(r ? " :" : "") + " -n 1 -env VORK_COMM_ID " + std::to_string(r % 2) +
           " " + vork_bin + (r % 2 ? " b.json" : " a.json");
  return run_command(cmd, dir);
}

// A job of one rank per entry: its VORK_COMM_ID ("" for none) and its case file.
run_result run_job(const std::string& dir,
                   const std::vector<std::pair<std::string, std::string>>& ranks) {
  std::string cmd = "timeout 240 " + mpiexec;
  for (std::size_t r = 0; r < ranks.size(); ++r) {
    cmd += std::string(r ? " :" : "") + " -n 1";
    if (!ranks[r].first.empty()) cmd += " -env VORK_COMM_ID " + ranks[r].first;
    cmd += " " + vork_bin + " " + ranks[r].second;
  }
  return run_command(cmd, dir);
}

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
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
    // a on [0, 2], its interface x = 2; b on [1.25, 3.25], its interface x = 1.25.
    const std::string dir = pair_dir(
        "uniform" + std::to_string(ranks), 1.25, 0.0,
        case_file("a.vmsh", 4,
                  bc("velocity_value", "1, 3, 4, 5, 6", ", \"value\": " + value) + ", " +
                      bc("overset_interface", "2", overset_bc),
                  value, "out_a"),
        case_file("b.vmsh", 5,
                  bc("velocity_value", "3, 4, 5, 6", ", \"value\": " + value) + ", " +
                      bc("overset_interface", "1", overset_bc) + ", " + bc("outflow", "2"),
                  value, "out_b"));
    const run_result r = run_pair(dir, ranks);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count(r.out, "Normal end."), 2) << r.out;
    // One line per update: per case, per step (one correction pass each).
    const std::regex line(
        R"(Interface BC \| L2 Error:  \(([ 0-9.E+-]{15}),([ 0-9.E+-]{15}),([ 0-9.E+-]{15})\))");
    int lines = 0;
    double worst = 0.0;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line);
         it != std::sregex_iterator(); ++it, ++lines)
      for (int k = 1; k <= 3; ++k) worst = std::max(worst, std::stod((*it)[k].str()));
    EXPECT_EQ(lines, 2 * 10) << r.out;
    EXPECT_LT(worst, 1e-10) << r.out;
    for (const char* out : {"out_a", "out_b"}) {
      const fld_file_data_t d = read_final(dir + "/" + out + "/field0.fld");
      ASSERT_GT(d.u.size(), 0) << out;
      EXPECT_EQ(d.time, 0.078125) << out;
      double err = 0.0;
      for (int32_t i = 0; i < d.u.size(); ++i)
        err = std::max({err, std::abs(d.u.x()[i] - 1.0), std::abs(d.v.x()[i] - 0.5),
                        std::abs(d.w.x()[i] - 0.25)});
      EXPECT_LT(err, 1e-10) << out;
    }
    fs::remove_all(dir);
  }
}

// A channel between no-slip walls y = 0 and 1.5 (symmetry in z), fed at x = 0 and left at
// x = 2, split along y into a on [0, 1] and b on [0.5, 1.5], each with its own inflow and
// outflow and its interface inside the other. The flow develops from the uniform start; where
// the boxes overlap (the same elements and points in both) the cases hold the same velocity,
// and as the channel is symmetric about y = 0.75, b is a's mirror image.
// A channel between no-slip walls y = 0 and 1.5 (symmetry in z), fed at x = 0 and left at
// x = 2, split along y into a on [0, 1] and b on [0.5, 1.5], each with its own inflow and
// outflow and its interface inside the other. The flow develops from the uniform start; where
// the boxes overlap (the same elements and points in both) the cases hold the same velocity to
// the discretisation's accuracy, the interface mismatch dies out, and as the channel is
// symmetric about y = 0.75, b is a's mirror image to round-off. (With these steps, extrapolated
// interface values need the second pass of a Schwarz iteration, which imposes the fresh
// interpolation: order 2 with a single pass grows without bound here.)
TEST(OversetCases, SplitChannelAgreesInTheOverlap) {
  const std::string in = bc("velocity_value", "1", R"(, "value": [1.0, 0.0, 0.0])") + ", " +
                         bc("outflow", "2") + ", " + bc("symmetry", "5, 6") + ", ";
  const std::string time = R"("end_time": 0.5, "timestep": 0.01)";
  const std::string dir = pair_dir(
      "channel", 0.0, 0.5,
      case_file("a.vmsh", 4,
                in + bc("no_slip", "3") + ", " + bc("overset_interface", "4", overset_bc),
                "[1.0, 0.0, 0.0]", "out_a", time, 1.0, 1),
      case_file("b.vmsh", 4,
                in + bc("overset_interface", "3", overset_bc) + ", " + bc("no_slip", "4"),
                "[1.0, 0.0, 0.0]", "out_b", time, 1.0, 1));
  const run_result r = run_pair(dir, 4);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(count(r.out, "Normal end."), 2) << r.out;
  // Two updates per step (one per pass) in each case; the last ones match to 1e-3.
  const std::regex line(R"(Interface BC \| L2 Error:  \(([ 0-9.E+-]{15}),([ 0-9.E+-]{15}),)");
  std::vector<double> errors;
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line);
       it != std::sregex_iterator(); ++it)
    errors.push_back(std::max(std::stod((*it)[1].str()), std::stod((*it)[2].str())));
  ASSERT_EQ(errors.size(), 2u * 2u * 50u) << r.out;
  EXPECT_LT(*std::max_element(errors.end() - 8, errors.end()), 1e-3);

  const fld_file_data_t a = read_final(dir + "/out_a/field0.fld");
  const fld_file_data_t b = read_final(dir + "/out_b/field0.fld");
  using point = std::array<long long, 3>;
  auto key = [](double x, double y, double z) {
    return point{std::llround(x * 1e8), std::llround(y * 1e8), std::llround(z * 1e8)};
  };
  std::map<point, int32_t> in_b;
  for (int32_t i = 0; i < b.u.size(); ++i) in_b[key(b.x.x()[i], b.y.x()[i], b.z.x()[i])] = i;
  int32_t shared = 0, mirrored = 0;
  double diff = 0.0, change = 0.0, mirror = 0.0;
  for (int32_t i = 0; i < a.u.size(); ++i) {
    const double x = a.x.x()[i], y = a.y.x()[i], z = a.z.x()[i];
    if (const auto it = in_b.find(key(x, y, z)); it != in_b.end()) {
      const int32_t j = it->second;
      ++shared;
      diff = std::max({diff, std::abs(a.u.x()[i] - b.u.x()[j]), std::abs(a.v.x()[i] - b.v.x()[j]),
                       std::abs(a.w.x()[i] - b.w.x()[j])});
      change = std::max(change, std::abs(a.u.x()[i] - 1.0));
    }
    if (const auto it = in_b.find(key(x, 1.5 - y, z)); it != in_b.end()) {
      const int32_t j = it->second;
      ++mirrored;
      mirror = std::max({mirror, std::abs(a.u.x()[i] - b.u.x()[j]),
                         std::abs(a.v.x()[i] + b.v.x()[j]), std::abs(a.w.x()[i] - b.w.x()[j])});
    }
  }
  EXPECT_GT(shared, 0);
  EXPECT_EQ(mirrored, a.u.size());
  EXPECT_GT(change, 0.2);  // the flow in the overlap has developed
  EXPECT_LT(diff, 1e-2);
  EXPECT_LT(mirror, 1e-10);
  fs::remove_all(dir);
}

namespace {

// The pair of the uniform-flow test, with `a_time` and `b_time` as the cases' time settings
// and b's mesh moved by dx; a without its interface when `a_overset` is false.
std::string uniform_pair(const std::string& tag, double dx, const std::string& a_time,
                         const std::string& b_time, bool a_overset = true) {
  const std::string value = "[1.0, 0.5, 0.25]";
  const std::string walls = ", \"value\": " + value;
  return pair_dir(
      tag, dx, 0.0,
      case_file("a.vmsh", 3,
                bc("velocity_value", a_overset ? "1, 3, 4, 5, 6" : "1, 2, 3, 4, 5, 6", walls) +
                    (a_overset ? ", " + bc("overset_interface", "2", overset_bc) : ""),
                value, "out_a", a_time),
      case_file("b.vmsh", 3,
                bc("velocity_value", "3, 4, 5, 6", walls) + ", " +
                    bc("overset_interface", "1", overset_bc) + ", " + bc("outflow", "2"),
                value, "out_b", b_time));
}

const std::string short_run = R"("end_time": 0.03125, "timestep": 0.0078125)";

// Stopped at set-up with the one message, neither ended normally nor killed by the time
// limit. Every rank stops with it, but the launcher may end the other ranks once the first has
// exited, before they have written their line: one line at least, one per rank at most.
void expect_stop(const run_result& r, const std::string& message, int ranks) {
  EXPECT_NE(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.status, 124) << "hung: " << r.out << r.err;
  EXPECT_EQ(count(r.out, "Normal end."), 0) << r.out;
  const auto lines = count(r.err, " *** ERROR: " + message + " ***\n");
  EXPECT_GE(lines, 1) << r.err;
  EXPECT_LE(lines, ranks) << r.err;
}

}  // namespace

// Cases that would not step together stop at set-up, every rank with one message naming the
// cases and their values: another end time, start time or step, a variable step beside a
// fixed one, and an overset case beside one without an interface.
TEST(OversetCases, MismatchedCasesStopTogether) {
  const std::string a = "a.json (VORK_COMM_ID 0)", b = "b.json (VORK_COMM_ID 1)";
  const std::string share =
      "Coupled cases must share start_time, end_time and the time step (they hold overset "
      "interfaces): ";
  const struct {
    const char* tag;
    std::string a_time, b_time;
    bool a_overset;
    std::string message;
  } rows[] = {
      {"end", R"("end_time": 0.1, "timestep": 0.01)", R"("end_time": 0.2, "timestep": 0.01)", true,
       share + a + ": start_time 0.0, end_time 0.1, timestep 0.01; " + b +
           ": start_time 0.0, end_time 0.2, timestep 0.01"},
      {"start", R"("start_time": 0.05, "end_time": 0.1, "timestep": 0.01)",
       R"("end_time": 0.1, "timestep": 0.01)", true,
       share + a + ": start_time 0.05, end_time 0.1, timestep 0.01; " + b +
           ": start_time 0.0, end_time 0.1, timestep 0.01"},
      {"step", R"("end_time": 0.1, "timestep": 0.01)", R"("end_time": 0.1, "timestep": 0.02)",
       true,
       share + a + ": start_time 0.0, end_time 0.1, timestep 0.01; " + b +
           ": start_time 0.0, end_time 0.1, timestep 0.02"},
      {"variable", R"("end_time": 0.1, "timestep": 0.01)",
       R"("end_time": 0.1, "variable_timestep": true, "max_timestep": 0.05)", true,
       share + a + ": start_time 0.0, end_time 0.1, timestep 0.01; " + b +
           ": start_time 0.0, end_time 0.1, variable_timestep with min_timestep 0.0 and "
           "max_timestep 0.05"},
      {"partner", short_run, short_run, false,
       "Either every case of this job holds overset interfaces or none does: " + a +
           ": no overset interfaces; " + b +
           ": 1 velocity, 0 pressure, 0 scalar overset interfaces of orders summing to 2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tag);
    const std::string dir =
        uniform_pair(std::string("mismatch_") + row.tag, 1.25, row.a_time, row.b_time,
                     row.a_overset);
    expect_stop(run_pair(dir, 2), row.message, 2);
    fs::remove_all(dir);
  }
}

// One communicator is one case: two ranks of one VORK_COMM_ID given different files stop
// (without the check the second file was never read), as does an overset interface in a job
// of a single case, with or without VORK_COMM_ID.
TEST(OversetCases, OneCaseIsNoCoupling) {
  const std::string dir = uniform_pair("one_case", 1.25, short_run, short_run);
  expect_stop(run_job(dir, {{"0", "a.json"}, {"0", "b.json"}}),
              "The ranks of case a.json (VORK_COMM_ID 0) were given different case files: "
              "a.json on world rank 0, b.json on world rank 1; every case needs its own "
              "VORK_COMM_ID",
              2);
  // The same file by another name is the same case file.
  for (const auto& ranks : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{"", "a.json"}, {"", "./a.json"}}, {{"3", "a.json"}}}) {
    const std::string label = ranks[0].first.empty() ? "a.json" : "a.json (VORK_COMM_ID 3)";
    expect_stop(run_job(dir, ranks),
                "Case " + label +
                    " holds overset interfaces but is the only case of this job: overset "
                    "interfaces couple cases run side by side, each with its own VORK_COMM_ID",
                static_cast<int>(ranks.size()));
  }
  fs::remove_all(dir);
}

// An interface with no part inside the other mesh (b moved to x in [5, 7]) would take 0 for
// its values and couple to nothing: every rank stops with the count of each case.
TEST(OversetCases, InterfaceOutsideTheOtherMeshStops) {
  for (const int ranks : {2, 4}) {
    SCOPED_TRACE(ranks);
    const std::string dir = uniform_pair("apart" + std::to_string(ranks), 5.0, short_run,
                                         short_run);
    const run_result r = run_pair(dir, ranks);
    // Four facets of 4 x 4 points each per interface.
    const std::string tail =
        " not found in the meshes of the other cases within interpolation.tolerance";
    expect_stop(r,
                "64 points of the overset interface for u, v, w of case a.json (VORK_COMM_ID "
                "0)" + tail + "; 64 points of the overset interface for u, v, w of case b.json "
                "(VORK_COMM_ID 1)" + tail,
                ranks);
    fs::remove_all(dir);
  }
}
