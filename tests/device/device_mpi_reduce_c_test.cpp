// The reductions from C: a C program declares both functions and the communicator global
// itself, links against the library, reduces over its ranks and stops on a bad element size.
#include <gtest/gtest.h>

#include <string>

#include "support/run.hpp"

using namespace vork;

TEST(DeviceMpiReduce, CProgramLinksAndReduces) {
  const std::string prog = std::string(VORK_CHILD_DIR) + "/device_mpi_reduce_child";
  const test::run_result ok = test::run_command(std::string(VORK_MPIEXEC) + " -n 2 " + prog);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "sum 3 max 2 min 1\nsum 3 max 2 min 1\n");
  const test::run_result bad = test::run_command(prog + " bad");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "math/bcknd/device/device_mpi_reduce: Invalid data type)\n");
}
