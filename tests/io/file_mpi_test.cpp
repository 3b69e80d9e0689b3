// The collective parts of the file layer: the existence check, the map reader on several
// ranks and the MPI-IO return-code check.
#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/format/map.hpp"
#include "io/mpi_io_check.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

int bcast_calls = 0;

// A folder shared by all ranks (named after rank 0's process), and one of each rank's own.
class FileMpi : public ::testing::Test {
 protected:
  void SetUp() override {
    int id = static_cast<int>(::getpid());
    PMPI_Bcast(&id, 1, MPI_INT, 0, vork_comm);
    shared_ = std::filesystem::temp_directory_path() / ("vork_io_mpi_" + std::to_string(id));
    own_ = shared_ / ("rank" + std::to_string(pe_rank));
    std::filesystem::create_directories(own_);
    MPI_Barrier(vork_comm);
  }
  void TearDown() override {
    MPI_Barrier(vork_comm);
    if (pe_rank == 0) std::filesystem::remove_all(shared_);
    MPI_Barrier(vork_comm);
  }
  std::filesystem::path shared_, own_;
};

}  // namespace

// Counts the broadcasts of the process.
extern "C" int MPI_Bcast(void* buf, int count, MPI_Datatype type, int root, MPI_Comm comm) {
  ++bcast_calls;
  return PMPI_Bcast(buf, count, type, root, comm);
}

TEST_F(FileMpi, MissingFileStopsEveryRank) {
  const std::string name = (shared_ / "none.fld").string();
  file_t f;
  f.init(name);
  bcast_calls = 0;
  EXPECT_FATAL(f.file_type()->check_exists(), "File does not exist: " + name);
  EXPECT_EQ(bcast_calls, 1);
}

// Rank 0's answer holds for every rank of a collective file; a serial (csv) file is
// checked by each rank on its own without any message.
TEST_F(FileMpi, RankZeroDecides) {
  if (pe_rank == 0) {
    std::ofstream(own_ / "probe.fld") << "x";
    std::ofstream(own_ / "probe.csv") << "x";
  }
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(own_);
  file_t fld, csv;
  fld.init("probe.fld");
  csv.init("probe.csv");
  bcast_calls = 0;
  fld.file_type()->check_exists();  // exists on rank 0 only: passes everywhere
  EXPECT_EQ(bcast_calls, 1);
  bcast_calls = 0;
  if (pe_rank == 0)
    csv.file_type()->check_exists();
  else
    EXPECT_FATAL(csv.file_type()->check_exists(), "File does not exist: probe.csv");
  EXPECT_EQ(bcast_calls, 0);
  std::filesystem::current_path(cwd);
}

TEST_F(FileMpi, MapReadOnEveryRankProgressLineOnRankZero) {
  const std::string name = (shared_ / "two.map").string();
  if (pe_rank == 0) std::ofstream(name) << "2 8\n3 1 2 3 4\n1 5 6 7 8\n";
  MPI_Barrier(vork_comm);
  map_t m;
  m.init(2, 4);
  file_t f;
  f.init(name);
  testing::internal::CaptureStdout();
  f.read(m);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, pe_rank == 0 ? " Reading NEKTON map file " + name + "\n" : "");
  EXPECT_EQ(m.imap, (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(m.vertex, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(FileMpi, IoCheckAgreesAcrossRanks) {
  // A failure seen by the last rank only stops all of them.
  const int rc = pe_rank == pe_size - 1 ? MPI_ERR_IO : MPI_SUCCESS;
  EXPECT_FATAL(mpi_io_check(rc, "Cannot write out.vmsh"), "Cannot write out.vmsh");
  mpi_io_check(MPI_SUCCESS, "never");

  // A collective read that comes back short: the count check catches it on every rank.
  const std::string name = (shared_ / "short.bin").string();
  MPI_File fh;
  int rco =
      MPI_File_open(vork_comm, name.c_str(), MPI_MODE_CREATE | MPI_MODE_RDWR, MPI_INFO_NULL, &fh);
  mpi_io_check(rco, "Cannot open " + name);
  std::vector<int32_t> v(4, 7);
  MPI_Status st;
  const MPI_Offset at = static_cast<MPI_Offset>(pe_rank) * 16;
  int rcw = MPI_File_write_at_all(fh, at, v.data(), 4, MPI_INT, &st);
  mpi_io_check(rcw, st, MPI_INT, 4, "Error while writing " + name);
  // Rank 0 asks for 8 values from the last rank's place, where only 4 are: its read comes
  // back short, and the count check stops every rank. (Independent reads: a collective read
  // of ROMIO reports the requested count even when it comes back short.)
  std::vector<int32_t> r(8, 0);
  const int want = pe_rank == 0 ? 8 : 4;
  const MPI_Offset from = static_cast<MPI_Offset>(pe_rank == 0 ? pe_size - 1 : pe_rank) * 16;
  int rcr = MPI_File_read_at(fh, from, r.data(), want, MPI_INT, &st);
  EXPECT_EQ(rcr, MPI_SUCCESS);
  EXPECT_FATAL(mpi_io_check(rcr, st, MPI_INT, want, "Error while reading " + name),
               "Error while reading " + name);
  rcr = MPI_File_read_at_all(fh, static_cast<MPI_Offset>(pe_rank) * 16, r.data(), 4, MPI_INT, &st);
  mpi_io_check(rcr, st, MPI_INT, 4, "Error while reading " + name);
  EXPECT_EQ(r[3], 7);
  MPI_File_close(&fh);
  EXPECT_FALSE(mpi_io_ok(MPI_ERR_IO));
  EXPECT_TRUE(mpi_io_ok(MPI_SUCCESS));
}
