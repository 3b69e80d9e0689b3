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
/// The handler of SIGINT, SIGTERM and SIGHUP: records the first (sighdl_end_signal), for the
/// time loop to end the job with status 128 + its number (130, 143, 129) through MPI, which the
/// launcher passes on (a rank's own exit status it may lose once it has passed a signal on),
/// and arms the real-time timer: a process that has not ended 2 s later ends itself with that
/// status, as does one that receives a second such signal or one after sighdl_exiting. Each
/// such end removes the files of sighdl_remove_at_end first.
void sighdl_end(int sig);
/// The SIGINT, SIGTERM or SIGHUP sighdl_end received first, or 0.
int32_t sighdl_end_signal();
/// Marks the process as past its last check of sighdl_end_signal (its exit): from now on such
/// a signal ends it at once with its status. Returns sighdl_end_signal, read after the mark.
int32_t sighdl_exiting();
/// Traps SIGINT, SIGTERM and SIGHUP with sighdl_end where their action is the default one
/// (ending the process); one ignored or handled by the program that started this one stays so
/// (an ignored one is put back by sighdl_retrap). -1 when an install fails, else 0.
int32_t sighdl_trap_end();
/// Traps SIGXCPU, SIGUSR1, SIGUSR2, and SIGINT, SIGTERM and SIGHUP where sighdl_trap_end
/// trapped them, again, keeping every flag, and ignores again those it found ignored: after a
/// library's start-up (MPI's, UCX's) put a handler of its own in their place. -1 when an
/// install fails, else 0.
int32_t sighdl_retrap();
/// Has an interrupt's end (sighdl_end, its timer, sighdl_remove_temporaries) remove the file
/// `path` and write `note` to standard error. The slot to give sighdl_keep, -1 when none is
/// free or the path too long.
int32_t sighdl_remove_at_end(const char* path, const char* note);
/// Forgets the file of `slot` (it was moved into place or removed).
void sighdl_keep(int32_t slot);
/// Removes every file of sighdl_remove_at_end now, writing their notes.
void sighdl_remove_temporaries();
/// Blocks SIGXCPU, SIGUSR1 and SIGUSR2 in the calling thread (those not blocked already), so
/// that one sent meanwhile waits for sighdl_release_stops; a process forked while they are held
/// starts with them unblocked again (the mask would outlive its exec). -1 when blocking fails,
/// else 0; a second hold before the release does nothing.
int32_t sighdl_hold_stops();
/// Unblocks what sighdl_hold_stops blocked: a signal that came meanwhile goes to the handler in
/// place now. -1 when unblocking fails, else 0; without a hold it does nothing.
int32_t sighdl_release_stops();
/// Blocks SIGHUP, where sighdl_trap_end trapped it, until sighdl_release_hangup: across the
/// libraries' start-up code at load, so that no handler one puts in its place (UCX's) sees it.
int32_t sighdl_hold_hangup();
/// Unblocks what sighdl_hold_hangup blocked.
int32_t sighdl_release_hangup();
}
