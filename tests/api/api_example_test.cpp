// The C example program examples/capi/drive_case.c, run as an outside program on one and two
// ranks: its output, and field files byte-equal to those of the vork program running the
// same case text from a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "../../examples/capi/cavity_case.h"
#include "api/api_session.hpp"
#include "support/log_capture.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"

using namespace vork::test;
namespace fs = std::filesystem;

namespace {

const std::string mpiexec = VORK_MPIEXEC;
const std::string cavity_mesh = std::string(VORK_EXAMPLES_DIR) + "/cavity/cavity.vmsh";

// A fresh folder `name` in `root` holding the cavity mesh.
std::string run_dir(const scratch_dir& root, const std::string& name) {
  const fs::path d = root.path() / name;
  fs::create_directories(d);
  fs::copy_file(cavity_mesh, d / "cavity.vmsh");
  return d.string();
}

// Content of every file of `dir` but the inputs, by name.
std::map<std::string, std::string> outputs(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "cavity.vmsh" && name != "case.json") files[name] = read_file(e.path().string());
  }
  return files;
}

}  // namespace

TEST(CApiExample, RunsTheCavityAndMatchesTheDriver) {
  const scratch_dir root("capi_example");
  for (const int np : {1, 2}) {
    SCOPED_TRACE(np);
    const std::string n = std::to_string(np);
    const std::string c_dir = run_dir(root, "c" + n);
    const run_result r = run_command(
        mpiexec + " -n " + n + " " + std::string(VORK_BINARY_DIR) + "/examples/drive_case", c_dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count_of(r.out, "Creating case from JSON object"), 1) << r.out;
    EXPECT_EQ(count_of(r.out, "Normal end."), 1) << r.out;
    EXPECT_EQ(count_of(r.out, "Job Information"), 1) << r.out;
    EXPECT_EQ(count_of(r.out, "drive_case: step "), 3) << r.out;
    EXPECT_EQ(count_of(r.out, "drive_case: vork_case_tstep = 3\n"), 1) << r.out;

    const std::string v_dir = run_dir(root, "vork" + n);
    std::ofstream(v_dir + "/case.json") << CAVITY_CASE_JSON;
    const run_result v =
        run_command(mpiexec + " -n " + n + " " + std::string(VORK_BINARY_DIR) + "/vork case.json",
                    v_dir);
    ASSERT_EQ(v.status, 0) << v.err;

    const auto from_c = outputs(c_dir);
    const auto from_vork = outputs(v_dir);
    EXPECT_EQ(from_c.size(), 6u);  // the series file and five samples (start, 3 steps, end)
    ASSERT_EQ(from_c.size(), from_vork.size());
    for (const auto& [name, bytes] : from_c) {
      const auto it = from_vork.find(name);
      ASSERT_NE(it, from_vork.end()) << name;
      EXPECT_TRUE(bytes == it->second) << name << " differs";
    }
  }
}
