// A user's own program on an installed vork, as README and docs/user-hooks.md tell it: the
// build tree installed into a temporary prefix (nothing rebuilt), README's CMake lines with the
// document's driver built out of the tree against that prefix and run on two ranks, its error
// norm against the exact solution printed every step; README's lines for a C program build the
// C interface's example the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/doc_recipe.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using vork::test::doc_recipe;
using vork::test::run_command;
using vork::test::run_result;

const std::string cmake = VORK_CMAKE_COMMAND;

// Configures and builds the project in `src` against `prefix`, with the compiler (and its
// launcher) of this build so that a repeated run is quick.
run_result build_project(const fs::path& src, const fs::path& prefix) {
  std::string configure = "'" + cmake + "' -S '" + src.string() + "' -B '" +
                          (src / "build").string() + "' -DCMAKE_PREFIX_PATH='" +
                          prefix.string() + "' -DCMAKE_CXX_COMPILER='" VORK_CXX_COMPILER "'" +
                          " -DCMAKE_C_COMPILER='" VORK_C_COMPILER "'";
  const std::string launcher = VORK_COMPILER_LAUNCHER;
  if (!launcher.empty())
    configure += " -DCMAKE_CXX_COMPILER_LAUNCHER='" + launcher +
                 "' -DCMAKE_C_COMPILER_LAUNCHER='" + launcher + "'";
  run_result r = run_command(configure);
  if (r.status != 0) return r;
  return run_command("'" + cmake + "' --build '" + (src / "build").string() + "' -j 2");
}

}  // namespace

TEST(InstalledPackage, AUserDriverBuildsOnTheInstallAndRuns) {
  const std::string cmake_lines = doc_recipe("README.md", "find_package", "cmake");
  const std::string c_lines = doc_recipe("README.md", "find_package_c", "cmake");
  const std::string driver = doc_recipe("docs/user-hooks.md", "error_norm", "cpp");
  const std::string case_file = doc_recipe("docs/user-hooks.md", "error_norm_case", "json");
  ASSERT_FALSE(cmake_lines.empty()) << "no find_package recipe in README.md";
  ASSERT_FALSE(c_lines.empty()) << "no find_package_c recipe in README.md";
  ASSERT_FALSE(driver.empty()) << "no error_norm recipe in docs/user-hooks.md";
  ASSERT_FALSE(case_file.empty()) << "no error_norm_case recipe in docs/user-hooks.md";
  const std::string component = doc_recipe("docs/user-hooks.md", "user_component", "cpp");
  const std::string component_case =
      doc_recipe("docs/user-hooks.md", "user_component_case", "json");
  ASSERT_FALSE(component.empty()) << "no user_component recipe in docs/user-hooks.md";
  ASSERT_FALSE(component_case.empty()) << "no user_component_case recipe in docs/user-hooks.md";

  const vork::test::scratch_dir dir("installed_package");
  const fs::path prefix = dir.path() / "prefix";
  const run_result install = run_command("'" + cmake + "' --install '" VORK_BINARY_DIR
                                         "' --prefix '" + prefix.string() + "'");
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  for (const char* f : {"lib/libvork.a", "bin/vork", "bin/tarvek", "include/vork/case.hpp",
                        "include/vork/common/vork.hpp", "include/vork/api/vork.h",
                        "include/vork/mesh/mesh.hpp", "lib/cmake/vork/vorkConfig.cmake",
                        "lib/cmake/vork/vorkConfigVersion.cmake",
                        "lib/cmake/vork/vorkTargets.cmake"})
    EXPECT_TRUE(fs::exists(prefix / f)) << f;
  // The programs' own headers are not the library's.
  EXPECT_FALSE(fs::exists(prefix / "include/vork/tools"));
  EXPECT_FALSE(fs::exists(prefix / "include/vork/driver"));
  const run_result usage = run_command("'" + (prefix / "bin/vork").string() + "'");
  EXPECT_EQ(usage.status, 0) << usage.out << usage.err;
  EXPECT_NE(usage.out.find("Usage: "), std::string::npos) << usage.out;

  // The driver of the document, built by README's lines (its target and file names).
  const fs::path app = dir.path() / "app";
  fs::create_directories(app);
  // The document's own simulation component, a second program of the same project.
  std::ofstream(app / "CMakeLists.txt")
      << cmake_lines
      << "add_executable(mean_energy component.cpp)\n"
         "target_link_libraries(mean_energy PRIVATE vork::vork)\n";
  std::ofstream(app / "driver.cpp") << driver;
  std::ofstream(app / "component.cpp") << component;
  const run_result built = build_project(app, prefix);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  const std::smatch target = [&] {
    std::smatch m;
    std::regex_search(cmake_lines, m, std::regex(R"(add_executable\((\w+) driver\.cpp\))"));
    return m;
  }();
  ASSERT_FALSE(target.empty()) << cmake_lines;
  const fs::path program = app / "build" / target[1].str();
  ASSERT_TRUE(fs::exists(program)) << program;

  const fs::path run = dir.path() / "run";
  fs::create_directories(run);
  fs::copy_file(std::string(VORK_EXAMPLES_DIR) + "/box/box.vmsh", run / "box.vmsh");
  std::ofstream(run / "case.json") << case_file;
  const run_result r = run_command("timeout 180 " + std::string(VORK_MPIEXEC) + " -n 2 '" +
                                       program.string() + "' case.json",
                                   run.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("- Initial condition"), std::string::npos) << r.out;
  const std::regex row(R"(^step (\d+) t (\S+) velocity error (\S+)$)");
  std::vector<double> errors;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    EXPECT_EQ(std::stoi(m[1]), static_cast<int>(errors.size()) + 1) << line;
    errors.push_back(std::stod(m[3]));
  }
  ASSERT_EQ(errors.size(), 10u) << r.out;
  // The document says "near 6e-6" (5.1e-6 to 7.0e-6); wall values of the step's start time
  // or a norm not weighted by the mass matrix are far from it.
  for (const double e : errors) {
    EXPECT_GT(e, 3e-6);
    EXPECT_LT(e, 1e-5);
  }

  // The registered component runs as its case entry says: every step, the mean energy of the
  // uniform flow its walls hold.
  const fs::path comp_run = dir.path() / "component_run";
  fs::create_directories(comp_run);
  fs::copy_file(std::string(VORK_EXAMPLES_DIR) + "/box/box.vmsh", comp_run / "box.vmsh");
  std::ofstream(comp_run / "case.json") << component_case;
  const run_result rc = run_command("timeout 180 " + std::string(VORK_MPIEXEC) + " -n 2 '" +
                                        (app / "build" / "mean_energy").string() + "' case.json",
                                    comp_run.string());
  ASSERT_EQ(rc.status, 0) << rc.out << rc.err;
  const std::regex energy_row(R"(^step (\d+) t (\S+) mean energy (\S+)$)");
  int energy_rows = 0;
  std::istringstream energy_lines(rc.out);
  for (std::string line; std::getline(energy_lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, energy_row)) continue;
    EXPECT_EQ(std::stoi(m[1]), ++energy_rows) << line;
    EXPECT_NEAR(std::stod(m[3]), 0.5, 1e-9) << line;
  }
  EXPECT_EQ(energy_rows, 5) << rc.out;

  // A C program: README's lines build the C interface's example on the same install.
  const fs::path capp = dir.path() / "capp";
  fs::create_directories(capp);
  std::ofstream(capp / "CMakeLists.txt") << c_lines;
  for (const char* f : {"drive_case.c", "cavity_case.h"})
    fs::copy_file(std::string(VORK_EXAMPLES_DIR) + "/capi/" + f, capp / f);
  const run_result c_built = build_project(capp, prefix);
  ASSERT_EQ(c_built.status, 0) << c_built.out << c_built.err;
}
