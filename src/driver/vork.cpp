// The case driver: vork case.json
#include "case.hpp"
#include "common/jobctrl.hpp"
#include "common/vork.hpp"

VORK_TRAP_SIGNALS_AT_LOAD;

int main(int argc, char** argv) {
  vork::vork_set_command_line(argc, argv);
  // One case object carries the state from init through the check and solve to finalize.
  vork::case_t c;
  vork::vork_init(c);
  vork::case_check_without_user_code(c);
  vork::vork_solve(c);
  vork::vork_finalize(c);
  return 0;
}
