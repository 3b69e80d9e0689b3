// Child program: runs comm_init/comm_free as the framework does, started either by itself
// (argument "own") or inside an MPI that the program started first ("outside"). Prints the
// thread level and whether MPI is finalised afterwards.
#include <mpi.h>

#include <cstdio>
#include <cstring>

#include "comm/comm.hpp"

int main(int argc, char** argv) {
  bool outside = argc > 1 && std::strcmp(argv[1], "outside") == 0;
  if (outside) MPI_Init(&argc, &argv);
  vork::comm_init();
  std::printf("level %d size %d\n", vork::vork_mpi_thread_provided, vork::pe_size);
  vork::comm_free();
  int fin = 0;
  MPI_Finalized(&fin);
  std::printf("finalized %d\n", fin);
  if (outside && !fin) MPI_Finalize();
  return 0;
}
