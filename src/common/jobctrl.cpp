#include "common/jobctrl.hpp"

#include <mpi.h>

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "comm/comm.hpp"
#include "common/log.hpp"
#include "common/sighdl.hpp"
#include "common/signal.hpp"
#include "common/utils.hpp"

namespace vork {

namespace {
double start_time = 0.0;
bool clock_started = false;
bool end_at_exit_set = false;

// The process ends normally, yet an interrupt came since the last check (in the shutdown, or
// in the last moments of a program that left the time loop): its status says so all the same.
// One that comes later, as the libraries' own clean-up runs, ends the process at once with its
// status: what was written is flushed first, as an interrupt may then skip the flush of the exit.
void end_at_exit() {
  std::fflush(nullptr);
  if (sighdl_exiting() != 0) jobctrl_end_if_interrupted();
}
}  // namespace

void jobctrl_end_if_interrupted() {
  const int32_t sig = signal_end();
  if (sig == 0) return;
  const int status = 128 + sig;
  sighdl_remove_temporaries();
  std::fflush(nullptr);
  int up = 0, down = 0;
  MPI_Initialized(&up);
  MPI_Finalized(&down);
  // Through MPI, while it runs: its launcher passes that status on.
  if (up != 0 && down == 0) MPI_Abort(MPI_COMM_WORLD, status);
  _exit(status);
}

void jobctrl_trap_signals() {
  signal_trap_cpulimit();
  signal_trap_usr();
  // An interrupt (Ctrl-C, a batch system's cancel) still ends the run, at its next check or
  // within seconds, but no more with a status that may read as success.
  signal_trap_end();
  if (!end_at_exit_set && std::atexit(end_at_exit) == 0) end_at_exit_set = true;
  // The stop signals wait for jobctrl_init, so that no handler a library's start-up puts in
  // place of ours sees one. MPICH's for SIGUSR1 takes it for news of a failed process and has
  // the next message to a process ask the process manager which have failed: a process started
  // without a launcher then starts one of its own, which cannot serve it, and waits for it for
  // ever. SIGINT and SIGTERM are not held: they end a start-up that hangs.
  signal_hold_stops();
}

void jobctrl_trap_signals_at_load(int /*argc*/, char** /*argv*/, char** /*envp*/) {
  jobctrl_trap_signals();
  // UCX's start-up code takes SIGHUP as its debug signal (it only raises its log level):
  // held until the traps take it back, one sent meanwhile is ours.
  signal_hold_hangup();
}

void jobctrl_retake_signals_at_load(int /*argc*/, char** /*argv*/, char** /*envp*/) {
  signal_retrap();
  signal_release_hangup();
}

int32_t jobctrl_remove_at_end(const std::string& path, const std::string& note) {
  return sighdl_remove_at_end(path.c_str(), note.c_str());
}

void jobctrl_keep(int32_t slot) { sighdl_keep(slot); }

void jobctrl_init() {
  jobctrl_jobtime();
  jobctrl_trap_signals();
  // MPICH's start-up puts a SIGUSR1 handler of its own in place (one that passes the signal on
  // to the handler it found): ours takes the place back, then gets what was held meanwhile.
  signal_retrap();
  signal_release_hangup();
  signal_release_stops();
}

double jobctrl_jobtime() {
  if (!clock_started) {
    start_time = MPI_Wtime();
    clock_started = true;
  }
  return MPI_Wtime() - start_time;
}

void jobctrl_set_time_limit_sec(int32_t sec) {
  if (sec <= 0) return;
  double remaining = static_cast<double>(sec) - jobctrl_jobtime();
  int32_t s = static_cast<int32_t>(std::trunc(remaining));
  if (s <= 0) {
    // A limit already used up would give a timer that never fires (0) or that the system
    // refuses (below 0): mark the alarm as received, so the run stops at the next step.
    sighdl(SIGALRM);
    return;
  }
  signal_set_timeout(s);
}

void jobctrl_set_time_limit_str(std::string_view limit) {
  double seconds = 0.0;
  read_duration_scalar(limit, seconds);
  // A limit beyond the whole seconds a 4-byte integer holds arms the longest timer.
  const double whole = std::trunc(seconds);
  jobctrl_set_time_limit_sec(whole >= 2147483647.0 ? INT32_MAX
                             : whole > 0.0         ? static_cast<int32_t>(whole)
                                                   : 0);
}

bool jobctrl_time_limit() { return jobctrl_time_limit(false); }

bool jobctrl_time_limit(bool at_end) {
  jobctrl_end_if_interrupted();
  bool stop = signal_timeout() || signal_usr(1);
  // A run at its end time ends as it would without the signal: it stops nothing.
  if (stop && !at_end) vork_log.message("! stop at job limit >>>", LOG_LEVEL_ALWAYS);
  int flag = stop ? 1 : 0;
  MPI_Bcast(&flag, 1, MPI_INT, 0, vork_comm);
  return flag != 0;
}

}  // namespace vork
