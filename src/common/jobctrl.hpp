#pragma once
// The job clock and the decision to stop a run at a job limit. The decision is rank 0's,
// broadcast so that every rank leaves the time loop at the same step.
#include <cstdint>
#include <string>
#include <string_view>

namespace vork {

/// Traps SIGXCPU, SIGUSR1 and SIGUSR2 (once per process), before anything else of the start-up
/// and MPI's own: a signal sent while the processes start is kept for the first step. These
/// three are held back until jobctrl_init, which lets them through to the traps. SIGINT,
/// SIGTERM and SIGHUP, where they would end the process, end the run with status 128 + their
/// number, at the next check or, when the process ends before one, at its exit (or at once,
/// once its last check is made).
void jobctrl_trap_signals();
/// jobctrl_trap_signals, called as a program's loading ends, before the libraries' own start-up
/// code: the stop signals are then held in the program's one thread, so that every thread a
/// library starts (BLAS's pool, MPI's) holds them for good and they reach only the thread that
/// lets them through in jobctrl_init, never a handler MPI's start-up puts in place meanwhile.
/// SIGHUP is held too, until jobctrl_retake_signals_at_load.
void jobctrl_trap_signals_at_load(int argc, char** argv, char** envp);
/// Once the libraries' start-up code has run (the program's own comes last): the traps take
/// back the place a library's took (UCX's of SIGHUP, or an ignored SIGHUP ignored again), then
/// SIGHUP is let through.
void jobctrl_retake_signals_at_load(int argc, char** argv, char** envp);
/// Placed in the file of a program's main, has jobctrl_trap_signals_at_load called as the
/// program's loading ends (an entry of its pre-initialisation array, which only programs have)
/// and jobctrl_retake_signals_at_load once its libraries have started (one of its
/// initialisation array).
#define VORK_TRAP_SIGNALS_AT_LOAD                                                    \
  [[gnu::used, gnu::section(".preinit_array")]] static void (*vork_trap_signals_at_load)( \
      int, char**, char**) = &vork::jobctrl_trap_signals_at_load;                    \
  [[gnu::used, gnu::section(".init_array")]] static void (*vork_retake_signals_at_load)(  \
      int, char**, char**) = &vork::jobctrl_retake_signals_at_load
/// Starts the job clock and traps SIGXCPU, SIGUSR1 and SIGUSR2 (once per process); traps
/// trapped already are set again, their flags kept, over any handler MPI's start-up put there,
/// and then receive the signals held since jobctrl_trap_signals.
void jobctrl_init();
/// Ends the job when this rank has received SIGINT, SIGTERM or SIGHUP: with status 128 + its
/// number, through MPI_Abort while MPI runs, else at once, the files of jobctrl_remove_at_end
/// removed first. Does nothing otherwise.
void jobctrl_end_if_interrupted();
/// Has an interrupt's end (at a check, by the 2 s grace or a second signal) remove the file
/// `path` and write the line `note` to standard error. The slot to give jobctrl_keep; -1 when
/// none is free.
int32_t jobctrl_remove_at_end(const std::string& path, const std::string& note);
/// Forgets the file of `slot` (it was moved into place, or removed otherwise).
void jobctrl_keep(int32_t slot);
/// Seconds since the first call; the first call takes the start time.
double jobctrl_jobtime();
/// Arms the timer for `sec` minus the job time so far; 0 or less is ignored.
void jobctrl_set_time_limit_sec(int32_t sec);
/// Reads a duration string and arms the timer for it.
void jobctrl_set_time_limit_str(std::string_view limit);
/// Whether the run should stop now: rank 0's answer, broadcast. Collective over vork_comm. A
/// SIGINT, SIGTERM or SIGHUP received on this rank ends the job first, with status 128 + its
/// number.
bool jobctrl_time_limit();
/// The same; `at_end`: the run has come to its end time, where a signal stops nothing, so no
/// stop is logged.
bool jobctrl_time_limit(bool at_end);

}  // namespace vork
