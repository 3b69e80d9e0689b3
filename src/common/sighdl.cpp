#include "common/sighdl.hpp"

#include <signal.h>
#include <sys/time.h>

#include <initializer_list>

namespace {
volatile sig_atomic_t timeout_flags = 0;
volatile sig_atomic_t usr_flags = 0;

int install(int sig) {
  struct sigaction sa {};
  sa.sa_handler = sighdl;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  return sigaction(sig, &sa, nullptr);
}
}  // namespace

extern "C" {

void sighdl(int sig) {
  switch (sig) {
    case SIGALRM: timeout_flags = timeout_flags | 2; break;
    case SIGXCPU: timeout_flags = timeout_flags | 1; break;
    case SIGUSR1: usr_flags = usr_flags | 1; break;
    case SIGUSR2: usr_flags = usr_flags | 2; break;
    default: break;
  }
}

int32_t sighdl_timeout() { return static_cast<int32_t>(timeout_flags); }
int32_t sighdl_usr() { return static_cast<int32_t>(usr_flags); }

int32_t sighdl_set_timeout(const int32_t* sec) {
  timeout_flags = timeout_flags & ~2;
  if (install(SIGALRM) != 0) return -1;
  struct itimerval itv {};
  itv.it_value.tv_sec = *sec;
  itv.it_value.tv_usec = 0;
  itv.it_interval.tv_sec = 0;
  itv.it_interval.tv_usec = 0;
  return setitimer(ITIMER_REAL, &itv, nullptr);
}

int32_t sighdl_trap_cpulimit() {
  timeout_flags = timeout_flags & ~1;
  return install(SIGXCPU);
}

int32_t sighdl_trap_usr() {
  usr_flags = 0;
  if (install(SIGUSR1) != 0) return -1;
  return install(SIGUSR2);
}

int32_t sighdl_retrap() {
  for (const int sig : {SIGXCPU, SIGUSR1, SIGUSR2})
    if (install(sig) != 0) return -1;
  return 0;
}

}  // extern "C"
