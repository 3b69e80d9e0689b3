#include "comm/comm.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "comm/job_agreement.hpp"
#include "common/utils_error.hpp"
#include "support/self_comm.hpp"

using namespace vork;

TEST(Comm, CaseCommunicatorIsTheWorldWithoutColour) {
  int wr = 0, ws = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &wr);
  MPI_Comm_size(MPI_COMM_WORLD, &ws);
  EXPECT_EQ(pe_rank, wr);
  EXPECT_EQ(pe_size, ws);
  EXPECT_EQ(pe_rank, global_pe_rank);
  EXPECT_EQ(VORK_COMM, vork_comm);
}

TEST(Comm, ColourSplitsInWorldOrder) {
  int wr = 0, ws = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &wr);
  MPI_Comm_size(MPI_COMM_WORLD, &ws);
  MPI_Comm saved = vork_comm, saved_global = vork_global_comm;
  int32_t saved_rank = pe_rank, saved_size = pe_size;

  setenv("VORK_COMM_ID", std::to_string(wr % 2).c_str(), 1);
  comm_init();  // MPI runs already: only the communicators are made anew
  unsetenv("VORK_COMM_ID");
  EXPECT_EQ(pe_rank, wr / 2);
  EXPECT_EQ(pe_size, (ws + 1 - wr % 2) / 2);
  // Members of my case communicator share my colour, in world order.
  int other = -1;
  if (pe_size > 1) {
    int mine = wr;
    std::vector<int> all(static_cast<size_t>(pe_size));
    MPI_Allgather(&mine, 1, MPI_INT, all.data(), 1, MPI_INT, vork_comm);
    for (int i = 0; i < pe_size; ++i) EXPECT_EQ(all[static_cast<size_t>(i)], 2 * i + wr % 2);
    other = all[1];
  }
  (void)other;
  comm_free();  // does not finalise: MPI was running before

  vork_comm = saved;
  vork_global_comm = saved_global;
  pe_rank = saved_rank;
  pe_size = saved_size;
  vork_comm_wrapper_init(vork_comm);
  int fin = 0;
  MPI_Finalized(&fin);
  EXPECT_EQ(fin, 0);
}

// Run by tests/scripts/test_layout.sh only (disabled in the suite): the last rank fails, by an
// assertion or by a fatal stop the test handler turns into an exception, while the others wait
// for it in a collective. The test main ends the job instead of leaving them waiting.
TEST(TestMain, DISABLED_AssertionOnOneRankEndsTheJob) {
  if (pe_rank == pe_size - 1) ASSERT_EQ(pe_rank, -1) << "the last rank fails on purpose";
  MPI_Barrier(MPI_COMM_WORLD);
}

TEST(TestMain, DISABLED_StopOnOneRankEndsTheJob) {
  if (pe_rank == pe_size - 1) vork_error("the last rank stops on purpose");
  MPI_Barrier(MPI_COMM_WORLD);
}

// The memory check counts the ranks of a node over the communicator of each call: a first call
// made by part of the job (a case of its own on rank 0) leaves no rank waiting at a later call
// over the whole job.
TEST(MemoryAgree, ACallOverPartOfTheJobLeavesNoRankWaitingLater) {
  if (pe_rank == 0) {
    vork::test::self_comm_scope self;
    memory_agree("a case of rank 0 alone", 0.0);
  }
  memory_agree("the whole job", 0.0);
  SUCCEED();
}
