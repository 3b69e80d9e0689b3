#pragma once
// Traps of the job-control signals, with failures turned into fatal errors.
#include <cstdint>

namespace vork {

/// Traps SIGUSR1 and SIGUSR2 once.
void signal_trap_usr();
/// Traps SIGXCPU once.
void signal_trap_cpulimit();
/// Makes SIGINT, SIGTERM and SIGHUP end the run with status 128 + the signal's number where
/// they would end the process (sighdl_trap_end).
void signal_trap_end();
/// The SIGINT, SIGTERM or SIGHUP received first, or 0.
int32_t signal_end();
/// Traps the signals trapped so far again, their flags kept: a library's start-up (MPI's) may
/// have put its own handler in their place.
void signal_retrap();
/// Holds SIGXCPU, SIGUSR1 and SIGUSR2 back (sighdl_hold_stops) until signal_release_stops.
void signal_hold_stops();
/// Lets the held signals through to the handlers in place now.
void signal_release_stops();
/// Holds a trapped SIGHUP back (sighdl_hold_hangup) until signal_release_hangup.
void signal_hold_hangup();
/// Lets a held SIGHUP through to the handler in place now.
void signal_release_hangup();
/// Arms (or re-arms) the SIGALRM timer for `sec` seconds.
void signal_set_timeout(int32_t sec);
/// True once SIGALRM or SIGXCPU has been seen.
bool signal_timeout();
/// usr 1: either user signal seen; usr 2: SIGUSR2 seen. Above 2 stops the run.
bool signal_usr(int32_t usr);

}  // namespace vork
