// Child program: runs the case named on its command line with a user compute hook that raises,
// on rank 0, the signal VORK_TEST_STOP_SIGNAL names (USR1, USR2, XCPU or ALRM, the job
// limit's timer) in step VORK_TEST_STOP_STEP, before that step's outputs. A step "mpi_init"
// raises it while MPI starts (before MPI's start-up, on every rank) and "after_mpi_init" right
// after it (rank 0), where MPICH's own SIGUSR1 handler is in place: MPI_Init is wrapped here.
#include <mpi.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "common/vork.hpp"

namespace {

int stop_signal = 0;
int stop_step = -1;
std::string start_up;  // "mpi_init", "after_mpi_init" or empty

void raise_in_step(vork::time_state_t& time) {
  if (time.tstep == stop_step && vork::pe_rank == 0) std::raise(stop_signal);
}

}  // namespace

extern "C" int MPI_Init(int* argc, char*** argv) {
  if (start_up == "mpi_init") std::raise(stop_signal);
  const int rc = PMPI_Init(argc, argv);
  int rank = 0;
  PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
  if (start_up == "after_mpi_init" && rank == 0) std::raise(stop_signal);
  return rc;
}

int main(int argc, char** argv) {
  const char* sig = std::getenv("VORK_TEST_STOP_SIGNAL");
  const char* step = std::getenv("VORK_TEST_STOP_STEP");
  const std::string name = sig != nullptr ? sig : "";
  stop_signal = name == "USR1"   ? SIGUSR1
                : name == "USR2" ? SIGUSR2
                : name == "XCPU" ? SIGXCPU
                : name == "ALRM" ? SIGALRM
                                 : 0;
  if (stop_signal == 0 || step == nullptr) return 2;
  start_up = step;
  stop_step = start_up.find("mpi_init") == std::string::npos ? std::atoi(step) : -1;
  vork::vork_set_command_line(argc, argv);
  vork::case_t c;
  c.user.compute = raise_in_step;
  vork::vork_init(c);
  vork::vork_solve(c);
  vork::vork_finalize(c);
  return 0;
}
