// The program itself with a moving wall: `vork case.json` on one and on two ranks sets the
// moving mesh up, logs it and runs to its normal end; without bodies it stops in the set-up.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ale/ale_shape_fixture.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

// Builds a case in memory, writes it with a box mesh into a scratch directory, and runs the real
// program there through the MPI launcher as a child process. The tests see nothing but what that
// process leaves behind: its exit status, its two output streams and the field file it writes.
// Mesh and case must be on disk before the launch, and the mesh path in the case is resolved from
// the run's working directory. The second test edits the same base case in place instead of
// spelling out another.
json_file driver_case(bool with_bodies) {
  json_file c = json_file::parse(R"({"case": {
    "mesh_file": "box.vmsh",
    "output_directory": "out",
    "output_checkpoints": false,
    "time": {"start_time": 0.0, "end_time": 0.01, "timestep": 0.01},
    "numerics": {"time_order": 2, "polynomial_order": 2, "dealias": false},
    "fluid": {
      "scheme": "pnpn", "Re": 10.0, "output_control": "never",
      "initial_condition": {"type": "uniform", "value": [0.0, 0.0, 0.0]},
      "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-8},
      "pressure_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-8},
      "boundary_conditions": [
        {"type": "no_slip", "zone_indices": [3], "moving": true},
        {"type": "no_slip", "zone_indices": [1, 2, 4, 5, 6]}],
      "ale": {"enabled": true, "bodies": [
        {"name": "a", "zone_indices": [3],
         "oscillation": {"amplitude": [0.0, 0.05, 0.0], "frequency": [0.0, 1.0, 0.0]},
         "stiff_geom": {"type": "cheap_dist", "gain": 2.0, "decay_profile": "gaussian",
                        "stiff_dist": 0.5}}]}}}})");
  // Only the bodies go: "enabled" stays true and zone 3 stays moving, so the set-up still enters
  // the moving-mesh branch and meets the missing key there.
  if (!with_bodies) c["case"]["fluid"]["ale"].erase("bodies");
  return c;
}

}  // namespace

TEST(AleDriver, MovingWallOnOneAndTwoRanks) {
  const test::scratch_dir dir("ale_driver");
  test::vmsh_box_write(dir / "box.vmsh", 2, 2, 1);
  std::ofstream(dir / "bodies.json") << driver_case(true).dump(2);
  std::ofstream(dir / "none.json") << driver_case(false).dump(2);
  // The case gives no "solver" under "ale", so the solver and tolerance lines show the defaults:
  // 1e-10 here, not the 1e-8 of the velocity and pressure solvers.
  const std::vector<std::string> lines = {
      "Initializing ALE with CPU backend.", "Solver Type       : (cg, jacobi)",
      "Abs tol           : 1.000000E-10", "Registered Body : a",
      "    Gain      :  2.00000000000E+00 | Profile: gaussian | Cutoff: 9.0000E+00"};
  for (const char* ranks : {" -n 1 ", " -n 2 "}) {
    SCOPED_TRACE(ranks);
    const std::string vork = std::string(VORK_MPIEXEC) + ranks + VORK_BINARY_DIR + "/vork ";
    const test::run_result r = test::run_command(vork + "bodies.json", dir.path().string());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> got = test::lines_from(r.out, lines[0]);
    // One line per block, so presence is checked but not order; the expected text starts at the
    // indentation of the first line.
    for (const std::string& line : lines)
      EXPECT_TRUE(test::has_block(got, {line})) << line << "\n" << r.out;
    EXPECT_NE(r.out.find("Normal end."), std::string::npos) << r.out;

    const test::run_result none = test::run_command(vork + "none.json", dir.path().string());
    EXPECT_EQ(none.status, 1) << none.out << none.err;
    EXPECT_NE(none.err.find("ALE: No 'ale bodies' found in case file!"), std::string::npos)
        << none.err;
  }
}

// The base shape is solved at set-up: on the box 3 x 3 x 3 periodic in y and z, body
// "a" on zone 1 (x = 0) and a fixed wall on zone 2 (x = 3), phi = 1 - x / 3, written to the
// working directory of each run.
TEST(AleDriver, BaseShapeAtSetUp) {
  const test::scratch_dir dir("ale_driver_shape");
  test::vmsh_box_write(dir / "box.vmsh", 3, 3, 3);
  // Zones 3 with 4 and 5 with 6 become periodic pairs in a second mesh, which leaves just zones 1
  // and 2 for the boundary conditions below.
  const test::run_result t = test::run_command(
      std::string(VORK_BINARY_DIR) + "/tarvek box.vmsh slab.vmsh \"(3,4),(5,6)\"",
      dir.path().string());
  ASSERT_EQ(t.status, 0) << t.out << t.err;
  json_file c = driver_case(true);
  json_file& fluid = c["case"]["fluid"];
  // The runs start in n1 and n2, one level below the mesh.
  c["case"]["mesh_file"] = "../slab.vmsh";
  fluid["boundary_conditions"] = json_file::parse(R"([
      {"type": "no_slip", "zone_indices": [1], "moving": true},
      {"type": "no_slip", "zone_indices": [2]}])");
  // Well under the 1e-8 allowed in the comparison, so the solver error does not decide the result.
  fluid["ale"]["solver"] = json_file::parse(R"({"absolute_tolerance": 1e-12})");
  fluid["ale"]["bodies"][0]["zone_indices"] = json_file::parse("[1]");
  // Without stiffening the Laplace coefficient is uniform and the solution is linear in x; a gain
  // of 2 would bend it near the body.
  fluid["ale"]["bodies"][0]["stiff_geom"]["gain"] = 0.0;
  for (const char* ranks : {"1", "2"}) {
    SCOPED_TRACE(ranks);
    // A directory per rank count, so the second run cannot pass on files left by the first.
    const std::filesystem::path run = dir.path() / (std::string("n") + ranks);
    std::filesystem::create_directory(run);
    std::ofstream(run / "case.json") << c.dump(2);
    const test::run_result r = test::run_command(std::string(VORK_MPIEXEC) + " -n " + ranks +
                                                     " " + VORK_BINARY_DIR + "/vork case.json",
                                                 run.string());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> got = test::lines_from(r.out, "Initializing ALE");
    EXPECT_TRUE(test::has_block(got, {" Solving laplace for body: a"})) << r.out;
    // In the output directory, as every output of the run.
    EXPECT_FALSE(std::filesystem::exists(run / "phi_a0.f00000"));
    const fld_file_data_t d = test::read_fld_sample((run / "out" / "phi_a0.fld").string());
    // An empty field would let the loop below pass without comparing anything.
    ASSERT_GT(d.p.size(), 0);
    ASSERT_EQ(d.p.size(), d.x.size());
    // The shape is stored in the pressure slot of the file. Comparing it with the coordinates of
    // the same point makes the element order irrelevant: x = 1.5 must give 0.5 wherever it is
    // stored.
    for (int32_t i = 0; i < d.p.size(); ++i)
      ASSERT_NEAR(d.p.x()[i], 1.0 - d.x.x()[i] / 3.0, 1e-8) << i;
  }
}
