#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "comm/comm.hpp"
#include "common/log.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using vork::test::scoped_env;
using vork::test::stdio_capture;

namespace {

// The same calls on every rank, as the framework makes them.
void write_some_log() {
  vork_log.section("Ranks");
  EXPECT_EQ(vork_log.depth(), pe_rank == 0 ? 1 : 0);
  EXPECT_EQ(vork_log.section_header().empty(), pe_rank != 0);
  vork_log.message("hello");
  vork_log.message("hidden", LOG_LEVEL_VERBOSE);
  vork_log.warning("w");
  vork_log.error("e");
  vork_log.deprecation("case.old_key", "1.2.0");
  vork_log.end_section();
  vork_log.newline();
}

// Lines up to the deprecation warning, and the final empty line.
const std::string rank0_log = "\n ------------Ranks-------------\n hello\n *** WARNING: w  ***\n";
const std::string rank0_warning =
    " *** WARNING: Deprecated feature \"case.old_key\" is scheduled for removal in version: "
    "1.2.0 (current version: 1.1.2). ***\n";

class LogRanks : public ::testing::Test {
 protected:
  void SetUp() override { env_.clear_log_variables(); }
  scoped_env env_;
};

}  // namespace

TEST_F(LogRanks, OnlyRankZeroWritesToStandardOutput) {
  stdio_capture cap;
  vork_log.init();
  write_some_log();
  vork_log.free();
  auto r = cap.finish();
  if (pe_rank == 0) {
    EXPECT_EQ(r.out, rank0_log + rank0_warning + "\n");
    EXPECT_EQ(r.err, " *** ERROR: e  ***\n");
  } else {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(LogRanks, OnlyRankZeroOpensTheLogFile) {
  // One file name for all ranks, as one environment gives it to every rank.
  char dir[64] = "/tmp/vork_logmpi_XXXXXX";
  if (pe_rank == 0 && mkdtemp(dir) == nullptr) dir[0] = '\0';
  MPI_Bcast(dir, sizeof dir, MPI_CHAR, 0, vork_comm);
  ASSERT_NE(dir[0], '\0');
  const std::string path = std::string(dir) + "/log.txt";
  env_.set("VORK_LOG_FILE", path);

  stdio_capture cap;
  vork_log.init();
  EXPECT_EQ(vork_log.to_file(), pe_rank == 0);
  write_some_log();
  vork_log.free();
  auto r = cap.finish();
  // The deprecation warning is not a log line: it goes to standard output of rank 0.
  EXPECT_EQ(r.out, pe_rank == 0 ? rank0_warning : "");
  if (pe_rank == 0) {
    EXPECT_EQ(test::read_file(path), rank0_log + "\n");
  }

  MPI_Barrier(vork_comm);
  if (pe_rank == 0) {
    std::remove(path.c_str());
    rmdir(dir);
  }

  // Ranks but 0 never try to open the file: a name they could not open does not stop them.
  if (pe_rank != 0) {
    env_.set("VORK_LOG_FILE", "/nonexistent-dir/log.txt");
    vork_log.init();
    EXPECT_FALSE(vork_log.to_file());
    vork_log.free();
  }
}
