// Child program: runs the case named on its command line with a user compute hook that sends
// SIGUSR2 to rank 0's own process in step 3.
#include <csignal>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "common/vork.hpp"

namespace {
void signal_in_step_3(vork::time_state_t& time) {
  if (time.tstep == 3 && vork::pe_rank == 0) std::raise(SIGUSR2);
}
}  // namespace

int main(int argc, char** argv) {
  vork::vork_set_command_line(argc, argv);
  vork::case_t c;
  c.user.compute = signal_in_step_3;
  vork::vork_init(c);
  vork::vork_solve(c);
  vork::vork_finalize(c);
  return 0;
}
