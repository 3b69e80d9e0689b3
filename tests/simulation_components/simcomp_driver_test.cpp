// The driver on the shipped cavity, shortened to three steps, with a curl component (its
// output joins the fluid's files) and a field writer of the curl into a series of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/json_utils.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/run.hpp"

using namespace vork;
namespace fs = std::filesystem;

TEST(SimcompDriver, CurlAndFieldWriterInACase) {
  const fs::path dir = fs::temp_directory_path() / ("vork_simcomp_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string src = std::string(VORK_EXAMPLES_DIR) + "/cavity";
  fs::copy_file(src + "/cavity.vmsh", dir / "cavity.vmsh");
  json_file doc = json_file::parse(test::read_file(src + "/case.json"));
  doc["case"].merge_patch(json_file::parse(R"({"time": {"end_time": 0.003},
    "output_checkpoints": false, "numerics": {"polynomial_order": 3},
    "fluid": {"output_control": "tsteps", "output_value": 3},
    "simulation_components": [
      {"type": "curl", "fields": ["u", "v", "w"]},
      {"type": "field_writer", "fields": ["curl_x", "curl_y", "curl_z"],
       "output_filename": "vort", "output_control": "tsteps", "output_value": 3}]})"));
  std::ofstream(dir / "case.json") << doc.dump(2);
  const test::run_result r = test::run_command(
      std::string(VORK_MPIEXEC) + " -n 2 " + VORK_BINARY_DIR + "/vork case.json", dir.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Rank 0's list of the components, whatever another rank printed between its lines.
  EXPECT_TRUE(test::has_lines_in_order(r.out, {" - curl", " - field_writer"})) << r.out;
  for (const char* f : {"field0.f00000", "field0.f00001", "vort0.f00000", "vort0.f00001",
                        "vort0.nek5000"})
    EXPECT_TRUE(fs::exists(dir / "out" / f)) << f;
  test::ensure_mpi_types();
  // The written curl reads back: the same values in both series, and the lid's shear shows.
  fld_file_data_t own, fluid;
  own.init(0);
  fluid.init(0);
  file_t a, b;
  a.init((dir / "out" / "vort0.fld").string());
  a.set_counter(1);
  a.read(own);
  b.init((dir / "out" / "field0.fld").string());
  b.set_counter(1);
  b.read(fluid);
  ASSERT_EQ(own.n_scalars, 3);
  // The fluid file takes the first appended field as its temperature: curl_x in t, curl_y and
  // curl_z as its two scalars.
  ASSERT_EQ(fluid.n_scalars, 2);
  ASSERT_EQ(fluid.t.size(), own.s[0].size());
  double largest = 0.0;
  for (int32_t i = 0; i < own.s[2].size(); ++i) {
    largest = std::max(largest, std::fabs(own.s[2].x()[i]));
    ASSERT_NEAR(own.s[2].x()[i], fluid.s[1].x()[i], 1e-5 * (1.0 + std::fabs(own.s[2].x()[i])));
  }
  EXPECT_GT(largest, 1.0);
  fs::remove_all(dir);
}
