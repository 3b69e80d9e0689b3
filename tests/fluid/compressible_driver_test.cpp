// The case driver on compressible cases that cannot run (a bad constant or start state among
// them): every rank count stops with status 1 and the same message, and no rank is left
// waiting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/json_utils.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

// The distinct lines of a run's standard error (ranks may interleave theirs).
std::set<std::string> error_lines(const std::string& err) {
  std::set<std::string> out;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.insert(line);
  return out;
}

}  // namespace

TEST(CompressibleDriver, UnrunnableCasesStopOnEveryRankCount) {
  const test::scratch_dir dir("compressible_driver");
  test::vmsh_box_write(dir / "box.vmsh", 2, 2, 2);
  const char* const walls = R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]}])";
  const struct {
    const char* tag;
    const char* numerics;
    const char* bcs;  // null: no boundary_conditions key
    const char* message;
    const char* fluid = "{}";  // merged into case.fluid
  } rows[] = {
      {"order", R"({"polynomial_order": 2, "time_order": 5})", walls,
       " *** ERROR: The time order must be 1 to 4. Parameter case.numerics.time_order is 5, but "
       "must be 1 to 4 for the compressible scheme ***"},
      {"order0", R"({"polynomial_order": 2, "time_order": 0})", walls,
       " *** ERROR: The time order must be 1 to 4. Parameter case.numerics.time_order is 0, but "
       "must be 1 to 4 for the compressible scheme ***"},
      {"type", R"({"polynomial_order": 2})",
       R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5]},
           {"type": "Outflow", "zone_indices": [6]}])",
       " Type Outflow does not exist for compressible boundary conditions "
       "(case.fluid.boundary_conditions[1].type)"},
      {"nobcs", R"({"polynomial_order": 2})", nullptr,
       " *** ERROR: No boundary_conditions entry in the case file! ***"},
      // "uniform" sets no density: the start state stops before the first step, at the first
      // point of the first element (rank 0's on every rank count).
      {"nodensity", R"({"polynomial_order": 2})", walls,
       " *** ERROR: The start state is not valid: the initial density is 0 at the point (0, 0, "
       "0); the density and the pressure must be finite and above 0, the velocity finite. The "
       "initial condition \"uniform\" sets no density: the density must be set by a user "
       "hook ***"},
      {"gamma", R"({"polynomial_order": 2})", walls,
       " *** ERROR: Parameter case.fluid.gamma is 1: it must be finite and above 1 ***",
       R"({"gamma": 1.0})"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.tag);
    json_file doc = json_file::parse(R"({"case": {"mesh_file": "box.vmsh",
        "output_checkpoints": false, "time": {"end_time": 0.01, "timestep": 0.005},
        "fluid": {"scheme": "compressible", "output_control": "never",
                  "initial_condition": {"type": "uniform", "value": [1.0, 0.0, 0.0]}}}})");
    doc["case"]["numerics"] = json_file::parse(r.numerics);
    doc["case"]["fluid"].merge_patch(json_file::parse(r.fluid));
    if (r.bcs != nullptr) doc["case"]["fluid"]["boundary_conditions"] = json_file::parse(r.bcs);
    const std::string file = std::string(r.tag) + ".json";
    std::ofstream(dir / file) << doc.dump(2);
    std::set<std::string> seen[2];
    for (int ranks = 1; ranks <= 2; ++ranks) {
      const test::run_result res =
          test::run_command("timeout 120 " + std::string(VORK_MPIEXEC) + " -n " +
                                std::to_string(ranks) + " " + VORK_BINARY_DIR + "/vork " + file,
                            dir.path().string());
      EXPECT_EQ(res.status, 1) << ranks << " ranks\n" << res.out << res.err;
      seen[ranks - 1] = error_lines(res.err);
      EXPECT_EQ(seen[ranks - 1].count(r.message), 1u) << ranks << " ranks\n" << res.err;
    }
    EXPECT_EQ(seen[0], seen[1]);
  }
}
