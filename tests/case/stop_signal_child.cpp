// Child program: runs the case named on its command line with a user compute hook that raises,
// on rank 0, the signal VORK_TEST_STOP_SIGNAL names (USR1, USR2, XCPU or ALRM, the job
// limit's timer) in step VORK_TEST_STOP_STEP, before that step's outputs.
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

void raise_in_step(vork::time_state_t& time) {
  if (time.tstep == stop_step && vork::pe_rank == 0) std::raise(stop_signal);
}

}  // namespace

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
  stop_step = std::atoi(step);
  vork::vork_set_command_line(argc, argv);
  vork::case_t c;
  c.user.compute = raise_in_step;
  vork::vork_init(c);
  vork::vork_solve(c);
  vork::vork_finalize(c);
  return 0;
}
