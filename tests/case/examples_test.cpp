// The input files shipped with the examples are those the support code builds: the test
// rebuilds them and compares the bytes. With VORK_WRITE_EXAMPLES set it writes them into the
// source tree's examples/ instead (after a deliberate change of the builder).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/example_cases.hpp"
#include "support/log_capture.hpp"
#include "support/re2_file_bytes.hpp"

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
  const std::string nek = nek_data_dir();
  ASSERT_FALSE(nek.empty()) << "VORK_TEST_DATA not set: the cylinder's mesh cannot be built";
  write_cylinder_mesh(nek + "ext_cyl.rea", dir + "/cylinder/cylinder.vmsh");
  EXPECT_FALSE(fs::exists(dir + "/cylinder/cylinder.re2"));
  EXPECT_FALSE(fs::exists(dir + "/cylinder/cylinder.map"));
  if (write) GTEST_SKIP() << "examples written into " << src;
  for (const char* f : {"cavity/cavity.vmsh", "taylor_green/taylor_green.vmsh",
                        "taylor_green/taylor_green0.f00000", "taylor_green/taylor_green0.nek5000",
                        "scalar_diffusion/scalar_diffusion.vmsh",
                        "scalar_diffusion/scalar_diffusion0.f00000",
                        "scalar_diffusion/scalar_diffusion0.nek5000",
                        "compressible_wave/compressible_wave.vmsh", "piston/piston.vmsh",
                        "cylinder/cylinder.vmsh"}) {
    SCOPED_TRACE(f);
    const std::string built = read_file(dir + "/" + f);
    EXPECT_FALSE(built.empty());
    EXPECT_TRUE(built == read_file(src + "/" + f)) << "rebuilt " << f << " differs";
  }
  fs::remove_all(dir);
}
