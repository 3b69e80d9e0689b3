/*
 * Wraps the C-level signal calls so that a negative result from a trap, hold, release or timer
 * call ends in vork_error. The time loop's queries, signal_timeout, signal_usr and signal_end,
 * read what the handlers recorded and install nothing.
 */
#include "common/signal.hpp"

#include "common/sighdl.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {
bool trapped_usr = false;
bool trapped_cpulimit = false;
}  // namespace

void signal_trap_usr() {
  // Installing again would clear the usr byte and lose a signal already recorded, hence the flag.
  if (!trapped_usr) {
    if (sighdl_trap_usr() < 0) vork_error("sighdl failed to trap SIGUSR*");
    trapped_usr = true;
  }
}

void signal_trap_cpulimit() {
  if (!trapped_cpulimit) {
    if (sighdl_trap_cpulimit() < 0) vork_error("sighdl failed to trap SIGXCPU");
    trapped_cpulimit = true;
  }
}

void signal_trap_end() {
  if (sighdl_trap_end() < 0) vork_error("sighdl failed to trap SIGINT, SIGTERM and SIGHUP");
}

int32_t signal_end() { return sighdl_end_signal(); }

void signal_retrap() {
  if ((trapped_usr || trapped_cpulimit) && sighdl_retrap() < 0)
    vork_error(trapped_usr ? "sighdl failed to trap SIGUSR*" : "sighdl failed to trap SIGXCPU");
}

void signal_hold_hangup() {
  if (sighdl_hold_hangup() < 0) vork_error("sighdl failed to hold SIGHUP");
}

void signal_release_hangup() {
  if (sighdl_release_hangup() < 0) vork_error("sighdl failed to release SIGHUP");
}

void signal_hold_stops() {
  if (sighdl_hold_stops() < 0) vork_error("sighdl failed to hold SIGXCPU and SIGUSR*");
}

void signal_release_stops() {
  if (sighdl_release_stops() < 0) vork_error("sighdl failed to release SIGXCPU and SIGUSR*");
}

void signal_set_timeout(int32_t sec) {
  if (sighdl_set_timeout(&sec) < 0) vork_error("sighdl failed to set SIGALRM");
}

// Arming the timer again clears the SIGALRM bit alone, so a SIGXCPU seen earlier keeps this true.
bool signal_timeout() { return sighdl_timeout() > 0; }

// The byte is 1 after SIGUSR1, 2 after SIGUSR2 and 3 after both, so >= 2 means SIGUSR2 came.
bool signal_usr(int32_t usr) {
  if (usr > 2) vork_error("Invalid usr signal");
  return (sighdl_usr() & 0xff) >= usr;
}

}  // namespace vork
