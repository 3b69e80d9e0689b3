// Adoption of an outside communicator in place of the framework's own, on four ranks: the
// test main's communicators are released before each test and set up again after it.
#include <gtest/gtest.h>
#include <mpi.h>

#include "comm/comm.hpp"
#include "math/math.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

int world_rank() {
  int r = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &r);
  return r;
}
int world_size() {
  int s = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &s);
  return s;
}
int compare(MPI_Comm a, MPI_Comm b) {
  int result = MPI_UNEQUAL;
  MPI_Comm_compare(a, b, &result);
  return result;
}

struct CommAdopt : ::testing::Test {
  int32_t level_of_main = -1;
  void SetUp() override {
    level_of_main = vork_mpi_thread_provided;
    vork_mpi_thread_provided = -1;
    comm_free();
  }
  void TearDown() override {
    comm_free_test();  // a test that stopped half way may have left an adoption active
    comm_init();
  }
};

// The released state: no communicator, ranks -1, sizes 0.
void expect_released() {
  EXPECT_EQ(pe_rank, -1);
  EXPECT_EQ(pe_size, 0);
  EXPECT_EQ(global_pe_rank, -1);
  EXPECT_EQ(global_pe_size, 0);
  EXPECT_EQ(nio, 0);
  EXPECT_EQ(vork_comm, MPI_COMM_NULL);
  EXPECT_EQ(vork_global_comm, MPI_COMM_NULL);
  EXPECT_EQ(VORK_COMM, MPI_COMM_NULL);
}

}  // namespace

// Two halves of the world, each adopted by its ranks: both framework communicators are
// duplicates of the half, the framework's reductions run over it, a second adoption stops, and
// after the release MPI still runs and another communicator can be adopted.
TEST_F(CommAdopt, AdoptsASplitReleasesItAndAdoptsAgain) {
  if (world_size() != 4) GTEST_SKIP() << "needs four ranks";
  MPI_Comm half = MPI_COMM_NULL;
  MPI_Comm_split(MPI_COMM_WORLD, world_rank() / 2, world_rank(), &half);
  int half_rank = -1;
  MPI_Comm_rank(half, &half_rank);

  comm_init_test_f(&half);
  EXPECT_EQ(pe_size, 2);
  EXPECT_EQ(global_pe_size, 2);
  EXPECT_EQ(pe_rank, half_rank);
  EXPECT_EQ(global_pe_rank, half_rank);
  EXPECT_EQ(nio, 0);
  EXPECT_EQ(VORK_COMM, vork_comm);
  EXPECT_EQ(compare(vork_comm, half), MPI_CONGRUENT);
  EXPECT_EQ(compare(vork_global_comm, half), MPI_CONGRUENT);
  EXPECT_EQ(compare(vork_comm, vork_global_comm), MPI_CONGRUENT);  // two duplicates
  // The thread level is queried again: comm_init's value for the same MPI.
  EXPECT_EQ(vork_mpi_thread_provided, level_of_main);
  // World ranks 0, 1 sum to 1 + 2, ranks 2, 3 to 3 + 4.
  const double mine = world_rank() + 1.0;
  EXPECT_EQ(glsum(&mine, 1), world_rank() < 2 ? 3.0 : 7.0);

  EXPECT_FATAL(comm_init_test_f(&half), "Test communicator is already initialized");
  EXPECT_EQ(pe_size, 2);

  comm_free_test();
  expect_released();
  int initialized = 0, finalized = 1;
  MPI_Initialized(&initialized);
  MPI_Finalized(&finalized);
  EXPECT_EQ(initialized, 1);
  EXPECT_EQ(finalized, 0);
  comm_free_test();  // nothing is active: nothing happens
  expect_released();

  MPI_Comm world = MPI_COMM_WORLD;
  comm_init_test_f(&world);
  EXPECT_EQ(pe_size, 4);
  EXPECT_EQ(global_pe_size, 4);
  EXPECT_EQ(pe_rank, world_rank());
  EXPECT_EQ(VORK_COMM, vork_comm);
  EXPECT_EQ(glsum(&mine, 1), 10.0);
  comm_free_test();
  expect_released();
  MPI_Comm_free(&half);
}

// The null communicator (or no address at all) is refused before anything is duplicated; the
// refusal leaves no adoption active.
TEST_F(CommAdopt, NullCommunicatorIsRefused) {
  MPI_Comm null = MPI_COMM_NULL;
  const char* const refused = "Cannot initialize test communicator from MPI_COMM_NULL";
  EXPECT_FATAL(comm_init_test_f(&null), refused);
  EXPECT_FATAL(comm_init_test_f(nullptr), refused);
  MPI_Comm world = MPI_COMM_WORLD;
  comm_init_test_f(&world);
  EXPECT_EQ(pe_size, world_size());
  comm_free_test();
  expect_released();
}

// A release without an adoption touches nothing, not even the framework's own state.
TEST_F(CommAdopt, ReleaseWithoutAdoptionDoesNothing) {
  pe_rank = 5;
  pe_size = 6;
  global_pe_rank = 7;
  global_pe_size = 8;
  const MPI_Comm before = VORK_COMM;
  comm_free_test();
  EXPECT_EQ(pe_rank, 5);
  EXPECT_EQ(pe_size, 6);
  EXPECT_EQ(global_pe_rank, 7);
  EXPECT_EQ(global_pe_size, 8);
  EXPECT_EQ(VORK_COMM, before);
}
