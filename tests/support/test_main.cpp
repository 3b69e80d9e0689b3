// Shared main of every test executable: starts MPI as an outside program would, sets up the
// framework's communicators, installs the throwing fatal handler so error paths are tested by
// their exact text, and keeps GoogleTest quiet on ranks but 0.
#include <gtest/gtest.h>
#include <mpi.h>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  MPI_Init(&argc, &argv);
  vork::comm_init();
  vork::set_fatal_handler(vork::throwing_fatal_handler);
  if (vork::pe_rank != 0) {
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
  }
  int result = RUN_ALL_TESTS();
  // A failure on any rank fails the run on every rank.
  int worst = 0;
  MPI_Allreduce(&result, &worst, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  vork::comm_free();
  MPI_Finalize();
  return worst;
}
