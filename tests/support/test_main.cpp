// Shared main of every test executable: starts MPI as an outside program would, sets up the
// framework's communicators, installs the throwing fatal handler so error paths are tested by
// their exact text, and keeps GoogleTest quiet on ranks but 0.
#include <gtest/gtest.h>
#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "support/run.hpp"

namespace {

// A fatal failure (a failed assertion, an exception out of a test) ends the test on its own
// rank only, and the other ranks would wait for it in their next collective for ever: in a job
// of several ranks that rank says what failed and ends the job.
class end_job_on_fatal_failure : public ::testing::EmptyTestEventListener {
  // Kept here: GoogleTest holds its lock while it reports a result, so the current test
  // cannot be asked for then.
  void OnTestStart(const ::testing::TestInfo& t) override {
    test_ = std::string(t.test_suite_name()) + "." + t.name();
  }
  void OnTestPartResult(const ::testing::TestPartResult& r) override {
    if (!r.fatally_failed()) return;
    int size = 1, rank = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    if (size == 1) return;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    std::fprintf(stderr,
                 "%s:%d: Failure on rank %d of %d in %s\n%s\n"
                 "The job ends here: the other ranks would wait for this one.\n",
                 r.file_name() != nullptr ? r.file_name() : "unknown file", r.line_number(), rank,
                 size, test_.c_str(), r.message());
    std::fflush(stderr);
    // The launcher forwards the text from a pipe: give it the time to, before the abort kills.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  std::string test_;
};

// Whether some node holds more ranks of this job than the cores they may use there; `ranks`
// and `cores` are those of this rank's node.
bool more_ranks_than_cores(int& ranks, int& cores) {
  MPI_Comm node;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
  MPI_Comm_size(node, &ranks);
  const int mine = vork::test::usable_cores();
  MPI_Allreduce(&mine, &cores, 1, MPI_INT, MPI_MAX, node);
  MPI_Comm_free(&node);
  int over = ranks > cores ? 1 : 0, any = 0;
  MPI_Allreduce(&over, &any, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  return any != 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  MPI_Init(&argc, &argv);
  // Ranks that share a core busy-wait for each other and run tens of times slower, past any
  // time limit: such a job says so and skips (status 77, counted as skipped by ctest).
  int ranks = 1, cores = 1;
  if (more_ranks_than_cores(ranks, cores) && !vork::test::oversubscribe_asked()) {
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    if (rank == 0)
      std::printf("Skipped: %d ranks on %d core%s here, and ranks that share a core busy-wait "
                  "for each other (VORK_OVERSUBSCRIBE=1 runs them all the same)\n",
                  ranks, cores, cores == 1 ? "" : "s");
    MPI_Finalize();
    return 77;
  }
  vork::comm_init();
  vork::set_fatal_handler(vork::throwing_fatal_handler);
  if (vork::pe_rank != 0) {
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
  }
  ::testing::UnitTest::GetInstance()->listeners().Append(new end_job_on_fatal_failure);
  int result = RUN_ALL_TESTS();
  // A failure on any rank fails the run on every rank.
  int worst = 0;
  MPI_Allreduce(&result, &worst, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  vork::comm_free();
  MPI_Finalize();
  return worst;
}
