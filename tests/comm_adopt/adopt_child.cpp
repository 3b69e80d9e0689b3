// Child program: an adoption or release at a moment when MPI is not running. The argument
// picks the moment: "before-init" (MPI never started), "after-finalize" (adoption after
// MPI_Finalize), "free-after-finalize" (an adoption released after MPI_Finalize).
#include <mpi.h>

#include <cstdio>
#include <cstring>

#include "comm/comm.hpp"

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  MPI_Comm world = MPI_COMM_WORLD;
  if (std::strcmp(mode, "before-init") == 0) {
    comm_init_test_f(&world);
  } else if (std::strcmp(mode, "after-finalize") == 0) {
    MPI_Init(&argc, &argv);
    MPI_Finalize();
    comm_init_test_f(&world);
  } else if (std::strcmp(mode, "free-after-finalize") == 0) {
    MPI_Init(&argc, &argv);
    comm_init_test_f(&world);
    std::printf("adopted %d\n", vork::pe_size);
    std::fflush(stdout);
    MPI_Finalize();
    comm_free_test();
  }
  std::puts("returned");
  return 0;
}
