// The case driver of the compressible wave: `vork case.json` with the initial condition as a
// user hook, since a case file alone cannot set the density.
#include "case.hpp"
#include "common/jobctrl.hpp"
#include "common/vork.hpp"
#include "density_wave.hpp"

// The stop signals reach the main thread alone and wait across MPI's start-up (README, Signals).
VORK_TRAP_SIGNALS_AT_LOAD;

int main(int argc, char** argv) {
  vork::vork_set_command_line(argc, argv);
  vork::case_t c;
  c.user.initial_conditions = compressible_wave::density_wave;
  vork::vork_init(c);
  vork::vork_solve(c);
  vork::vork_finalize(c);
  return 0;
}
