/*
 * Times regions on every rank and checks rank 0's log table and profile.csv, then that disabled
 * statistics write nothing. Both tests first enter a folder shared by all ranks, since profile.csv
 * is looked up in the working directory. Entering and leaving it are collective, so a rank that
 * skipped either would leave the others waiting.
 */
#include "common/runtime_stats.hpp"

#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "comm/comm.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {
// A folder every rank shares, made by rank 0; the test works inside it.
struct shared_cwd {
  std::filesystem::path old, dir;
  shared_cwd() {
    old = std::filesystem::current_path();
    std::string name = "/tmp/vork_rt_stats_" + std::to_string(::getpid());
    int len = static_cast<int>(name.size());
    // Process ids differ between ranks, so all take rank 0's name; its length goes first because
    // the others must size their buffer to it.
    MPI_Bcast(&len, 1, MPI_INT, 0, vork_comm);
    name.resize(static_cast<size_t>(len));
    MPI_Bcast(name.data(), len, MPI_CHAR, 0, vork_comm);
    dir = name;
    if (pe_rank == 0) std::filesystem::create_directories(dir);
    // No rank may enter the folder before rank 0 has made it.
    MPI_Barrier(vork_comm);
    std::filesystem::current_path(dir);
  }
  ~shared_cwd() {
    std::filesystem::current_path(old);
    // Rank 0 deletes the folder only after all ranks have gone back to their old one.
    MPI_Barrier(vork_comm);
    if (pe_rank == 0) std::filesystem::remove_all(dir);
  }
};
}  // namespace

TEST(RuntimeStatsMpi, ReportAndProfile) {
  shared_cwd cwd;
  json_file j;
  j["case"]["runtime_statistics"]["enabled"] = true;
  j["case"]["runtime_statistics"]["output_profile"] = true;
  runtime_stats_t rt;
  rt.init(j);
  for (int i = 0; i < 5; ++i) {
    rt.start_region("Time-Step");
    if (i < 3) {
      rt.start_region("Fluid", 1);
      rt.end_region("Fluid", 1);
    }
    rt.end_region("Time-Step");
  }
  test::log_capture log;
  rt.report();
  const std::string text = log.finish();
  if (pe_rank == 0) {
    const std::string header = std::string(26, ' ') + "     Total time        Avg. time        Range +/-";
    EXPECT_EQ(header.size(), 75u);
    EXPECT_NE(text.find(header + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(75, '-') + "\n"), std::string::npos);
    EXPECT_NE(text.find("Fluid                     "), std::string::npos);
    EXPECT_NE(text.find("Time-Step                 "), std::string::npos);

    std::istringstream csv(test::read_file("profile.csv"));
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(csv, line)) lines.push_back(line);
    // The header and one row for each of the five Time-Step instances, the longer column.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Fluid,Time-Step,");
    // Rows 4 and 5 of the first column (Fluid, 3 instances) are 0; the second column has
    // a time in every row.
    for (size_t r : {size_t{4}, size_t{5}}) {
      EXPECT_EQ(lines[r].rfind("0.0000000000000000,", 0), 0u) << lines[r];
      // The one comma follows Fluid's zero: a data row, unlike the header, has none at its end.
      EXPECT_EQ(std::count(lines[r].begin(), lines[r].end(), ','), 1) << lines[r];
    }
  }
}

TEST(RuntimeStatsMpi, DisabledWritesNothing) {
  shared_cwd cwd;
  json_file j = json_file::object();
  runtime_stats_t rt;
  rt.init(j);
  rt.start_region("Time-Step");
  rt.end_region("Time-Step");
  test::log_capture log;
  rt.report();
  EXPECT_EQ(log.finish(), "");
  EXPECT_FALSE(std::filesystem::exists("profile.csv"));
}
