// The harness itself: every rank runs the same tests and sees the same world.
#include <gtest/gtest.h>
#include <mpi.h>

TEST(Harness, AllRanksTakePart) {
  int size = 0, sum = 0, one = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  MPI_Allreduce(&one, &sum, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
  EXPECT_EQ(sum, size);
}
