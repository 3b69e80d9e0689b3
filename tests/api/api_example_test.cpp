// The C example programs of examples/capi, run as outside programs on one and two ranks:
// drive_case.c, whose field files are byte-equal to those of the vork program running the
// same case text from a file, and callbacks.c, whose fields equal those of the vork program
// running the case-file equivalent of its callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../examples/capi/callbacks_case.h"
#include "../../examples/capi/cavity_case.h"
#include "api/api_session.hpp"
#include "common/json_utils.hpp"
#include "support/fld_reader.hpp"
#include "support/log_capture.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"

using namespace vork::test;
using vork::json_file;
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

// `command` (a program of the build folder with its arguments) on np ranks in `dir`.
run_result run_on(int np, const std::string& command, const std::string& dir) {
  return run_command(
      mpiexec + " -n " + std::to_string(np) + " " + std::string(VORK_BINARY_DIR) + "/" + command,
      dir);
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
    const run_result r = run_on(np, "examples/drive_case", c_dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count_of(r.out, "Creating case from JSON object"), 1) << r.out;
    EXPECT_EQ(count_of(r.out, "Normal end."), 1) << r.out;
    EXPECT_EQ(count_of(r.out, "Job Information"), 1) << r.out;
    EXPECT_EQ(count_of(r.out, "drive_case: step "), 3) << r.out;
    EXPECT_EQ(count_of(r.out, "drive_case: vork_case_tstep = 3\n"), 1) << r.out;

    const std::string v_dir = run_dir(root, "vork" + n);
    std::ofstream(v_dir + "/case.json") << CAVITY_CASE_JSON;
    const run_result v = run_on(np, "vork case.json", v_dir);
    ASSERT_EQ(v.status, 0) << v.err;

    const auto from_c = outputs(c_dir);
    const auto from_vork = outputs(v_dir);
    EXPECT_EQ(from_c.size(), 5u);  // the series file and four samples: the start and 3 steps, the last at the end
    ASSERT_EQ(from_c.size(), from_vork.size());
    for (const auto& [name, bytes] : from_c) {
      const auto it = from_vork.find(name);
      ASSERT_NE(it, from_vork.end()) << name;
      EXPECT_TRUE(bytes == it->second) << name << " differs";
    }
  }
}

namespace {

// The fld data files of `dir` (not the series file), by name.
std::vector<std::string> fld_files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("field0.f", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Largest difference of two value sections, scaled by max(1, |reference|).
double max_scaled_difference(const std::vector<double>& a, const std::vector<double>& ref) {
  double worst = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    worst = std::max(worst, std::abs(a[i] - ref[i]) / std::max(1.0, std::abs(ref[i])));
  return worst;
}

// The case-file twin of the callbacks' case: what each callback sets, as the case file sets it.
std::string callbacks_equivalent_json() {
  json_file doc = json_file::parse(CALLBACKS_CASE_JSON);
  json_file& fluid = doc["case"]["fluid"];
  const json_file velocity = {CALLBACKS_U, CALLBACKS_V, CALLBACKS_W};
  fluid["initial_condition"] = {{"type", "uniform"}, {"value", velocity}};
  fluid["boundary_conditions"][0] = {
      {"type", "velocity_value"}, {"zone_indices", {4}}, {"value", velocity}};
  fluid.erase("source_terms");
  fluid["rho"] = CALLBACKS_RHO;
  fluid["mu"] = CALLBACKS_MU;
  return doc.dump(2);
}

}  // namespace

// Six callbacks on the cavity: their counters, the log's list of the user extensions in the
// hooks' order, and after every step the fields of the vork program running the case-file
// equivalent (uniform start and lid values, constant properties, no source), to 1e-12.
TEST(CApiExample, CallbacksMatchTheirCaseFileEquivalent) {
  const scratch_dir root("capi_callbacks");
  for (const int np : {1, 2}) {
    SCOPED_TRACE(np);
    const std::string n = std::to_string(np);
    const std::string c_dir = run_dir(root, "c" + n);
    const run_result r = run_on(np, "examples/callbacks", c_dir);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count_of(r.out,
                       "callbacks: initial condition 1, preprocess 3, compute 3, "
                       "dirichlet "),
              1)
        << r.out;
    EXPECT_EQ(count_of(r.out, "Normal end."), 1) << r.out;
    // The section's lines up to the empty line that closes it, leading blanks removed. On two
    // ranks another rank's lines (its warnings) may come between them: only the header and
    // the listed hooks are the section's.
    const size_t section = r.out.find("User defined extensions");
    ASSERT_NE(section, std::string::npos) << r.out;
    std::istringstream lines(r.out.substr(section, r.out.find("\n\n", section) - section));
    std::vector<std::string> listed;
    for (std::string line; std::getline(lines, line);) {
      line = line.substr(std::min(line.size(), line.find_first_not_of(' ')));
      if (line.rfind("User defined extensions", 0) == 0 || line.rfind("- ", 0) == 0)
        listed.push_back(line);
    }
    const std::vector<std::string> hook_order = {
        "User defined extensions----",    "- Initial condition", "- Source term",
        "- Dirichlet boundary condition", "- User compute",      "- User preprocess",
        "- Material properties"};
    EXPECT_EQ(listed, hook_order) << r.out;

    const std::string v_dir = run_dir(root, "vork" + n);
    std::ofstream(v_dir + "/case.json") << callbacks_equivalent_json();
    const run_result v = run_on(np, "vork case.json", v_dir);
    ASSERT_EQ(v.status, 0) << v.err;

    const auto names = fld_files(c_dir);
    EXPECT_EQ(names.size(), 4u);  // start and three steps, the last at the end
    ASSERT_EQ(names, fld_files(v_dir));
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const fld_contents a = read_fld(c_dir + "/" + name);
      const fld_contents b = read_fld(v_dir + "/" + name);
      ASSERT_EQ(a.word, 8);
      ASSERT_EQ(a.u.size(), b.u.size());
      ASSERT_EQ(a.p.size(), b.p.size());
      ASSERT_FALSE(a.u.empty());
      EXPECT_EQ(a.time, b.time);
      EXPECT_LE(max_scaled_difference(a.u, b.u), 1e-12);
      EXPECT_LE(max_scaled_difference(a.p, b.p), 1e-12);
    }
    // The run moved the flow: the last sample is not the start.
    const fld_contents first = read_fld(c_dir + "/" + names.front());
    const fld_contents last = read_fld(c_dir + "/" + names.back());
    EXPECT_GT(max_scaled_difference(last.u, first.u), 1e-6);
  }
}
