// Child program: runs the case named on its command line and kills rank 0 (SIGKILL) right
// after step VORK_TEST_KILL_STEP of a restart's clean-up (the removal of what the run before
// wrote after the checkpoint's time: a file removed, a series file or a table cut), so that
// the folder is left as a kill at that moment leaves it.
#include <csignal>
#include <cstdlib>

#include "case.hpp"
#include "common/vork.hpp"
#include "io/output_controller.hpp"

namespace {

int kill_step = 0;
int steps = 0;

bool kill_at_step() {
  if (++steps == kill_step) std::raise(SIGKILL);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* step = std::getenv("VORK_TEST_KILL_STEP");
  if (step == nullptr || std::atoi(step) < 1) return 2;
  kill_step = std::atoi(step);
  vork::output_controller_removal_hook = kill_at_step;
  vork::vork_set_command_line(argc, argv);
  vork::case_t c;
  vork::vork_init(c);
  vork::vork_solve(c);
  vork::vork_finalize(c);
  return 0;
}
