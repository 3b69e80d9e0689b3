// The case driver, run as a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "common/vork.hpp"
#include "support/run.hpp"

using vork::test::run_command;

namespace {
const std::string vork_bin = std::string(VORK_BINARY_DIR) + "/vork";
const std::string mpiexec = VORK_MPIEXEC;

// A fresh directory with one file `case.json` holding `text`.
std::string case_dir(const std::string& name, const std::string& text) {
  auto dir = std::filesystem::temp_directory_path() / ("vork_driver_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "case.json") << text;
  return dir.string();
}

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}
}  // namespace

TEST(Driver, CommandLine) {
  auto r = run_command(vork_bin);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" Usage: ./vork <case file>\n"), std::string::npos) << r.out;

  r = run_command(vork_bin + " c.JSON");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, " *** ERROR: Invalid case file ***\n");

  auto dir = case_dir("json", "{}");
  r = run_command(vork_bin + " json", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, " *** ERROR: The case file json does not exist. ***\n");

  dir = case_dir("args", R"({"case": {"time": {"end_time": 0.02, "timestep": 0.01}}})");
  r = run_command(vork_bin + " case.json a b", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Running with command line arguments:\na\nb\n"), std::string::npos) << r.out;
}

TEST(Driver, ClockCaseOnTwoRanks) {
  auto r = run_command(mpiexec + " -n 2 " + vork_bin + " case.json",
                       std::string(VORK_EXAMPLES_DIR) + "/clock");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string& o = r.out;
  for (const char* want : {" (version: 1.1.2)\n", " (build: ", "Job Information",
                           " Running on: 2 MPI ranks\n", " CPU type  : ", " Bcknd type: CPU\n",
                           " Real type : double precision\n", "Normal end.\n"})
    EXPECT_NE(o.find(want), std::string::npos) << want << "\n" << o;
  EXPECT_TRUE(std::regex_search(o, std::regex(" Start time: \\d\\d:\\d\\d / \\d{4}-\\d\\d-\\d\\d\n")))
      << o;
  // Five steps of 0.01 up to 0.05, one status block each, printed once (rank 0 only).
  EXPECT_EQ(count(o, "Step ="), 5) << o;
  EXPECT_EQ(count(o, "Total time for step"), 5);
  EXPECT_EQ(count(o, "Normal end."), 1);
  EXPECT_EQ(r.err, "");
}

TEST(Driver, JobTimeLimits) {
  // A long case stopped by its job time limit of one second. The job clock has run since
  // start-up, so less than one whole second is left when the case sets the limit: the run stops
  // at the first check, before any step, yet the loop's set-up and close still run, and every
  // rank leaves the loop together.
  auto dir = case_dir("limit", R"({"case": {"job_timelimit": "00:00:01",
      "time": {"end_time": 1e9, "timestep": 1e-3}}})");
  auto r = run_command(mpiexec + " -n 2 " + vork_bin + " case.json", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, "Starting simulation"), 1) << r.out;
  EXPECT_EQ(count(r.out, "! stop at job limit >>>\n"), 1) << r.out;
  EXPECT_EQ(count(r.out, "Step ="), 0) << r.out;
  EXPECT_EQ(count(r.out, "Normal end.\n"), 1) << r.out;
  EXPECT_LT(r.out.find("Starting simulation"), r.out.find("! stop at job limit >>>"));
  EXPECT_LT(r.out.find("! stop at job limit >>>"), r.out.find("Normal end."));
  EXPECT_EQ(r.err, "");

  // No limit, or a limit of 0, arms nothing: the case runs to its end time.
  for (const char* limit : {"0", "  "}) {
    dir = case_dir("nolimit", std::string(R"({"case": {"job_timelimit": ")") + limit +
                                  R"(", "time": {"end_time": 0.03, "timestep": 0.01}}})");
    r = run_command(vork_bin + " case.json", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "Step ="), 3) << limit << "\n" << r.out;
    EXPECT_EQ(count(r.out, "! stop at job limit"), 0) << limit;
  }

  dir = case_dir("badlimit", R"({"case": {"job_timelimit": "1-24:00:00",
      "time": {"end_time": 1.0, "timestep": 0.5}}})");
  r = run_command(vork_bin + " case.json", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, " *** ERROR: Error parsing duration: Invalid hours value ***\n");
}

TEST(Driver, RuntimeStatisticsProfile) {
  auto dir = case_dir("profile", R"({"case": {"runtime_statistics": {"enabled": true,
      "output_profile": true}, "time": {"end_time": 0.03, "timestep": 0.01}}})");
  auto r = run_command(mpiexec + " -n 2 " + vork_bin + " case.json", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Runtime statistics"), std::string::npos) << r.out;
  std::ifstream in(dir + "/profile.csv");
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Time-Step,");

  // Disabled statistics: no table, no file.
  dir = case_dir("noprofile", R"({"case": {"time": {"end_time": 0.02, "timestep": 0.01}}})");
  r = run_command(vork_bin + " case.json", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Runtime statistics"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir + "/profile.csv"));
}

TEST(Driver, StartAndStopWithoutACase) {
  auto r = run_command(std::string(VORK_CHILD_DIR) + "/init_finalize_child");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" (version: 1.1.2)"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Job Information"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(Driver, RankCountLine) {
  struct row {
    int64_t n;
    const char* want;
  };
  for (const row& r : {row{1, "Running on: 1 MPI rank"}, row{12, "Running on: 12 MPI ranks"},
                       row{100000, "Running on: 100000 MPI ranks"},
                       row{1000000, "Running on: ****** MPI ranks"}})
    EXPECT_EQ(vork::vork_rank_count_line(r.n), r.want);
}
