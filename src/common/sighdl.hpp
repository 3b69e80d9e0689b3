#pragma once
// Low-level signal layer: owns the flag bytes and talks to the operating system. Plain C
// symbols. The handler only ORs a bit into a byte; the time loop polls the bytes once per step.
#include <cstdint>

extern "C" {
/// Signal handler: SIGALRM sets bit 2 of the timeout byte (after an interrupt it ends the
/// process, see sighdl_end), SIGXCPU bit 1; SIGUSR1 sets bit 1 of the usr byte, SIGUSR2 bit 2.
/// Other signal numbers are ignored.
void sighdl(int sig);
int32_t sighdl_timeout();
int32_t sighdl_usr();
/// Clears the SIGALRM bit, traps SIGALRM and arms the real-time timer once for *sec seconds
/// (after an interrupt it does nothing: the timer counts the interrupt's time). -1 when
/// trapping fails, else the timer call's result.
int32_t sighdl_set_timeout(const int32_t* sec);
/// Clears the SIGXCPU bit and traps SIGXCPU; the install call's result.
int32_t sighdl_trap_cpulimit();
/// Clears the usr byte and traps SIGUSR1, then SIGUSR2.
int32_t sighdl_trap_usr();
/// The handler of SIGINT and SIGTERM: records the first (sighdl_end_signal), for the time loop
/// to end the job with status 128 + its number (130, 143) through MPI, which the launcher
/// passes on (a rank's own exit status it may lose once it has passed a signal on), and arms
/// the real-time timer: a process that has not ended 2 s later ends itself with that status,
/// as does one that receives a second such signal.
void sighdl_end(int sig);
/// The SIGINT or SIGTERM sighdl_end received first, or 0.
int32_t sighdl_end_signal();
/// Traps SIGINT and SIGTERM with sighdl_end where their action is the default one (ending the
/// process); one ignored or handled by the program that started this one stays so. -1 when an
/// install fails, else 0.
int32_t sighdl_trap_end();
/// Traps SIGXCPU, SIGUSR1, SIGUSR2, and SIGINT and SIGTERM where sighdl_trap_end trapped
/// them, again, keeping every flag: after a library's start-up (MPI's) put a handler of its
/// own in their place. -1 when an install fails, else 0.
int32_t sighdl_retrap();
/// Blocks SIGXCPU, SIGUSR1 and SIGUSR2 in the calling thread (those not blocked already), so
/// that one sent meanwhile waits for sighdl_release_stops; a process forked while they are held
/// starts with them unblocked again (the mask would outlive its exec). -1 when blocking fails,
/// else 0; a second hold before the release does nothing.
int32_t sighdl_hold_stops();
/// Unblocks what sighdl_hold_stops blocked: a signal that came meanwhile goes to the handler in
/// place now. -1 when unblocking fails, else 0; without a hold it does nothing.
int32_t sighdl_release_stops();
}
