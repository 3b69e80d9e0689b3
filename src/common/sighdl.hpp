#pragma once
// Low-level signal layer: owns the flag bytes and talks to the operating system. Plain C
// symbols. The handler only ORs a bit into a byte; the time loop polls the bytes once per step.
#include <cstdint>

extern "C" {
/// Signal handler: SIGALRM sets bit 2 of the timeout byte, SIGXCPU bit 1; SIGUSR1 sets bit 1 of
/// the usr byte, SIGUSR2 bit 2. Other signal numbers are ignored.
void sighdl(int sig);
int32_t sighdl_timeout();
int32_t sighdl_usr();
/// Clears the SIGALRM bit, traps SIGALRM and arms the real-time timer once for *sec seconds.
/// -1 when trapping fails, else the timer call's result.
int32_t sighdl_set_timeout(const int32_t* sec);
/// Clears the SIGXCPU bit and traps SIGXCPU; the install call's result.
int32_t sighdl_trap_cpulimit();
/// Clears the usr byte and traps SIGUSR1, then SIGUSR2.
int32_t sighdl_trap_usr();
/// Traps SIGXCPU, SIGUSR1 and SIGUSR2 again, keeping every flag: after a library's start-up
/// (MPI's) put a handler of its own in their place. -1 when an install fails, else 0.
int32_t sighdl_retrap();
}
