// Child program: ranks that stop as the test asks, without a case.
//   one <r>: rank r stops while the others wait for it in a barrier;
//   all:     every rank stops, each a little later than the one before;
//   root:    rank 0 reports, the others end silently (the form of an agreed stop).
#include <mpi.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "common/vork.hpp"

int main(int argc, char** argv) {
  vork::vork_init();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "one") {
    if (vork::pe_rank == std::atoi(argc > 2 ? argv[2] : "0"))
      vork::vork_error("rank " + std::to_string(vork::pe_rank) + " alone found a fault");
    MPI_Barrier(vork::vork_comm);
  } else if (mode == "all") {
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * vork::pe_rank));
    vork::vork_error("every rank found a fault");
  } else if (mode == "root") {
    if (vork::pe_rank == 0) vork::vork_error("rank 0 reports for all");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    vork::fatal("rank 0 reports for all", "");
  }
  vork::vork_finalize();
  return 0;
}
