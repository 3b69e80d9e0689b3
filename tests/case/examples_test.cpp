// The input files shipped with the examples are those the support code builds: the test
// rebuilds them and compares the bytes. With VORK_WRITE_EXAMPLES set it writes them into the
// source tree's examples/ instead (after a deliberate change of the builder).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/example_cases.hpp"
#include "support/log_capture.hpp"
#include "support/re2_file_bytes.hpp"
#include "support/scratch_dir.hpp"
#include "support/test_data.hpp"

using namespace vork;
using namespace vork::test;
namespace fs = std::filesystem;

TEST(Examples, InputFilesMatchTheirBuilder) {
  const std::string src = VORK_EXAMPLES_DIR;
  const bool write = std::getenv("VORK_WRITE_EXAMPLES") != nullptr;
  const std::string dir =
      write ? src : (fs::temp_directory_path() / ("vork_examples_" + std::to_string(::getpid())))
                        .string();
  fs::create_directories(dir + "/cavity");
  fs::create_directories(dir + "/taylor_green");
  fs::create_directories(dir + "/scalar_diffusion");
  fs::create_directories(dir + "/compressible_wave");
  fs::create_directories(dir + "/piston");
  fs::create_directories(dir + "/cylinder");
  write_cavity_mesh(dir + "/cavity/cavity.vmsh");
  write_taylor_green_mesh(dir + "/taylor_green/taylor_green.vmsh");
  write_taylor_green_field(dir + "/taylor_green/taylor_green.vmsh",
                           dir + "/taylor_green/taylor_green.fld", 8);
  write_taylor_green_mesh(dir + "/scalar_diffusion/scalar_diffusion.vmsh");
  write_taylor_green_mesh(dir + "/compressible_wave/compressible_wave.vmsh");
  write_piston_mesh(dir + "/piston/piston.vmsh");
  write_scalar_diffusion_field(dir + "/scalar_diffusion/scalar_diffusion.vmsh",
                               dir + "/scalar_diffusion/scalar_diffusion.fld", 8);
  // The cylinder's mesh comes from a nek5000 mesh of the test data.
  const std::string missing = nek_data_missing({"ext_cyl.rea", "ext_cyl.map"});
  if (missing.empty()) {
    write_cylinder_mesh(nek_data_dir() + "ext_cyl.rea", dir + "/cylinder/cylinder.vmsh");
    EXPECT_FALSE(fs::exists(dir + "/cylinder/cylinder.re2"));
    EXPECT_FALSE(fs::exists(dir + "/cylinder/cylinder.map"));
  }
  if (write) {
    if (!missing.empty()) ADD_FAILURE() << "the cylinder's mesh is not written: " << missing;
    GTEST_SKIP() << "examples written into " << src;
  }
  for (const char* f : {"cavity/cavity.vmsh", "taylor_green/taylor_green.vmsh",
                        "taylor_green/taylor_green0.f00000", "taylor_green/taylor_green0.nek5000",
                        "scalar_diffusion/scalar_diffusion.vmsh",
                        "scalar_diffusion/scalar_diffusion0.f00000",
                        "scalar_diffusion/scalar_diffusion0.nek5000",
                        "compressible_wave/compressible_wave.vmsh", "piston/piston.vmsh",
                        "cylinder/cylinder.vmsh"}) {
    if (!missing.empty() && std::string(f).rfind("cylinder/", 0) == 0) continue;
    SCOPED_TRACE(f);
    const std::string built = read_file(dir + "/" + f);
    EXPECT_FALSE(built.empty());
    EXPECT_TRUE(built == read_file(src + "/" + f)) << "rebuilt " << f << " differs";
  }
  fs::remove_all(dir);
  if (!missing.empty()) GTEST_SKIP() << "the cylinder's mesh is not compared: " << missing;
}

// The tests run copies of an example's inputs only: its case file and the files the case names.
// What a user's own run left beside them (its out/ folder, a field file, notes) is not copied,
// so the tests pass in a tree where the examples were run by hand.
TEST(Examples, CopiesTakeTheInputsOnly) {
  const scratch_dir scratch("example_inputs");
  const fs::path ex = scratch.path() / "ex";
  fs::create_directories(ex / "out" / "nested");
  std::ofstream(ex / "case.json") << R"({"case": {"mesh_file": "mesh.vmsh", "output_directory": "out",
    "fluid": {"initial_condition": {"type": "field", "file_name": "start0.f00000"}},
    "restart_file": "/no/such/absolute.chkp", "note": "", "other": "notes.txt ",
    "simulation_components": [{"type": "probes", "points_file": "mesh.vmsh"}]}})";
  for (const char* f : {"mesh.vmsh", "start0.f00000", "field0.f00001", "notes.txt",
                        "out/field0.f00000", "out/nested/x"})
    std::ofstream(ex / f) << f;
  std::vector<std::string> inputs = example_inputs(ex);
  std::sort(inputs.begin(), inputs.end());
  EXPECT_EQ(inputs, (std::vector<std::string>{"case.json", "mesh.vmsh", "start0.f00000"}));

  const fs::path run = scratch.path() / "run";
  fs::create_directories(run);
  std::ofstream(run / "mesh.vmsh") << "an older copy";
  copy_example_inputs(ex, run);
  std::vector<std::string> copied;
  for (const auto& e : fs::directory_iterator(run)) copied.push_back(e.path().filename().string());
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, (std::vector<std::string>{"case.json", "mesh.vmsh", "start0.f00000"}));
  EXPECT_EQ(read_file((run / "mesh.vmsh").string()), "mesh.vmsh");

  // Every shipped example's inputs hold the mesh its case names.
  for (const auto& e : fs::directory_iterator(VORK_EXAMPLES_DIR)) {
    if (!fs::exists(e.path() / "case.json")) continue;
    SCOPED_TRACE(e.path().filename().string());
    const auto doc = nlohmann::json::parse(read_file((e.path() / "case.json").string()));
    const auto inputs = example_inputs(e.path());
    EXPECT_NE(std::find(inputs.begin(), inputs.end(), doc["case"]["mesh_file"].get<std::string>()),
              inputs.end());
  }
}
