#pragma once
// The job clock and the decision to stop a run at a job limit. The decision is rank 0's,
// broadcast so that every rank leaves the time loop at the same step.
#include <cstdint>
#include <string_view>

namespace vork {

/// Traps SIGXCPU, SIGUSR1 and SIGUSR2 (once per process), before anything else of the start-up
/// and MPI's own: a signal sent while the processes start is kept for the first step. SIGINT
/// and SIGTERM, where they would end the process, end the run with status 128 + their number.
void jobctrl_trap_signals();
/// Starts the job clock and traps SIGXCPU, SIGUSR1 and SIGUSR2 (once per process); traps
/// trapped already are set again, their flags kept, over any handler MPI's start-up put there.
void jobctrl_init();
/// Seconds since the first call; the first call takes the start time.
double jobctrl_jobtime();
/// Arms the timer for `sec` minus the job time so far; 0 or less is ignored.
void jobctrl_set_time_limit_sec(int32_t sec);
/// Reads a duration string and arms the timer for it.
void jobctrl_set_time_limit_str(std::string_view limit);
/// Whether the run should stop now: rank 0's answer, broadcast. Collective over vork_comm. A
/// SIGINT or SIGTERM received on this rank ends the job first, with status 128 + its number.
bool jobctrl_time_limit();

}  // namespace vork
