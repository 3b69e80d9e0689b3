// The mesh tool: tarvek input.vmsh output.vmsh "(1,2),(3,4)" [--tol=value]
#include <string>
#include <vector>

#include "common/jobctrl.hpp"
#include "tools/tarvek_run.hpp"

// The stop signals wait across MPI's start-up here too, as in the case driver.
VORK_TRAP_SIGNALS_AT_LOAD;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return vork::tarvek_main(args);
}
