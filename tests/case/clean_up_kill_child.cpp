// Child program: runs the case named on its command line and kills rank 0 (SIGKILL) right
// after step VORK_TEST_KILL_STEP of a restart's clean-up (the removal of what the run before
// wrote after the checkpoint's time: a file removed, a series file or a table cut), or, with
// VORK_TEST_KILL_IN_STEP, in that step of the run, once its solves are done and before its
// outputs; so that the folder is left as a kill at that moment leaves it. With
// VORK_TEST_STOP_AT_INITIALIZE every rank stops (vork_error) at the end of the set-up instead.
#include <csignal>
#include <cstdlib>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "common/vork.hpp"
#include "io/output_controller.hpp"

namespace {

int kill_step = 0;
int steps = 0;
int kill_in_step = -1;

bool kill_at_step() {
  if (++steps == kill_step) std::raise(SIGKILL);
  return true;
}

void kill_in_run_step(vork::time_state_t& time) {
  if (time.tstep == kill_in_step && vork::pe_rank == 0) std::raise(SIGKILL);
}

void stop_at_initialize(vork::time_state_t&) {
  vork::vork_error("The test stops the set-up here");
}

}  // namespace

int main(int argc, char** argv) {
  const char* step = std::getenv("VORK_TEST_KILL_STEP");
  const char* in_step = std::getenv("VORK_TEST_KILL_IN_STEP");
  if (in_step != nullptr) kill_in_step = std::atoi(in_step);
  const bool stop = std::getenv("VORK_TEST_STOP_AT_INITIALIZE") != nullptr;
  if ((step == nullptr || std::atoi(step) < 1) && kill_in_step < 1 && !stop) return 2;
  kill_step = step != nullptr ? std::atoi(step) : 0;
  vork::output_controller_removal_hook = kill_at_step;
  vork::vork_set_command_line(argc, argv);
  vork::case_t c;
  c.user.compute = kill_in_run_step;
  if (stop) c.user.initialize = stop_at_initialize;
  vork::vork_init(c);
  vork::vork_solve(c);
  vork::vork_finalize(c);
  return 0;
}
