// CSV tables on several ranks: only rank 0 touches the data and the log; every rank checks.
#include <gtest/gtest.h>
#include <mpi.h>

#include <string>

#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/format/csv_file.hpp"
#include "io/shared_dir_fixture.hpp"
#include "math/vector.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

class CsvMpi : public test::shared_dir_t {};

}  // namespace

TEST_F(CsvMpi, RankZeroWritesAndLogsOthersOnlyCheck) {
  const std::string name = path("rows.csv");
  vector_t v;
  v.init(2);
  v.x()[0] = 1.0;
  v.x()[1] = static_cast<double>(pe_rank + 1);
  std::string log;
  {
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture cap;
    file_t f;
    f.init(name, "a,b");
    f.write(v, 0.25);
    log = cap.finish();  // rank 0 alone holds the log file
  }
  MPI_Barrier(vork_comm);
  if (pe_rank == 0) EXPECT_EQ(log, "Writing to " + name + "\n");
  EXPECT_EQ(test::read_file(name),
            "a,b\n0.25000000000000000,1.0000000000000000,1.0000000000000000\n")
      << "only rank 0's row";

  // Reading: the container of every other rank stays as it was.
  vector_t r;
  r.init(2);
  r.x()[0] = -7.0;
  file_t g;
  g.init(name);
  g.read(r);
  EXPECT_EQ(r.x()[0], pe_rank == 0 ? 0.25 : -7.0);

  // The checks run on each rank by itself: an empty vector stops every rank that calls.
  vector_t empty;
  EXPECT_FATAL(g.write(empty),
               "Vector is not allocated. Use vector%init() to associate your array with a "
               "vector_t object");
}

// The existence check needs no other rank: a rank that calls alone is answered.
TEST_F(CsvMpi, CheckOnOneRankAlone) {
  const std::string name = path("alone.csv");
  if (pe_rank == pe_size - 1) {
    file_t f;
    f.init(name);
    EXPECT_FATAL(static_cast<csv_file_t*>(f.file_type())->count_lines(),
                 "File does not exist: " + name);
  }
}

// A write is collective: rank 0's data alone is checked and written, and a failed write stops
// every rank with rank 0's message, reported by rank 0 alone.
TEST_F(CsvMpi, FailedWriteStopsEveryRankReportedOnce) {
  vector_t v;
  if (pe_rank == 0) {
    v.init(1);
    v.x()[0] = 2.0;
  }
  file_t ok;
  ok.init(path("root_only.csv"));
  ok.write(v);  // the other ranks hold no row
  MPI_Barrier(vork_comm);
  EXPECT_EQ(test::read_file(path("root_only.csv")), "2.0000000000000000\n");

  const std::string name = path("missing/rows.csv");
  file_t f;
  f.init(name);
  const std::string msg = "Error while opening " + name + ": No such file or directory";
  EXPECT_FATAL(f.write(v), msg);
  EXPECT_FATAL_TEXT(f.write(v), pe_rank == 0 ? " *** ERROR: " + msg + " ***\n" : "");
}
