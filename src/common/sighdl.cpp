#include "common/sighdl.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <initializer_list>

namespace {
volatile sig_atomic_t timeout_flags = 0;
volatile sig_atomic_t usr_flags = 0;
volatile sig_atomic_t end_signal = 0;  // the first SIGINT or SIGTERM received, or 0
bool end_trapped[2] = {false, false};  // SIGINT, SIGTERM
constexpr int end_signals[2] = {SIGINT, SIGTERM};
// Seconds the run has, after an interrupt, to come to the time loop's check and end the job
// from there; then the process ends on its own.
constexpr int end_grace = 2;
constexpr int stop_signals[3] = {SIGXCPU, SIGUSR1, SIGUSR2};
sigset_t held;         // the stop signals sighdl_hold_stops blocked
bool holding = false;  // between sighdl_hold_stops and sighdl_release_stops

// A program a forked child execs keeps its signal mask: it must not inherit a hold.
void release_in_child() {
  if (holding) pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

int install(int sig, void (*handler)(int) = sighdl) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  return sigaction(sig, &sa, nullptr);
}
}  // namespace

extern "C" {

void sighdl(int sig) {
  switch (sig) {
    case SIGALRM:
      if (end_signal != 0) _exit(128 + end_signal);  // an interrupt's time is up
      timeout_flags = timeout_flags | 2;
      break;
    case SIGXCPU: timeout_flags = timeout_flags | 1; break;
    case SIGUSR1: usr_flags = usr_flags | 1; break;
    case SIGUSR2: usr_flags = usr_flags | 2; break;
    default: break;
  }
}

int32_t sighdl_timeout() { return static_cast<int32_t>(timeout_flags); }
int32_t sighdl_usr() { return static_cast<int32_t>(usr_flags); }

int32_t sighdl_set_timeout(const int32_t* sec) {
  if (end_signal != 0) return 0;  // the timer counts an interrupt's time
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

void sighdl_end(int sig) {
  if (end_signal != 0) _exit(128 + end_signal);  // a second one: at once
  end_signal = sig;
  struct itimerval itv {};
  itv.it_value.tv_sec = end_grace;
  if (install(SIGALRM) != 0 || setitimer(ITIMER_REAL, &itv, nullptr) != 0) _exit(128 + sig);
}

int32_t sighdl_end_signal() { return static_cast<int32_t>(end_signal); }

int32_t sighdl_trap_end() {
  for (int k = 0; k < 2; ++k) {
    if (end_trapped[k]) continue;
    struct sigaction now {};
    if (sigaction(end_signals[k], nullptr, &now) != 0) return -1;
    if (now.sa_handler != SIG_DFL || (now.sa_flags & SA_SIGINFO) != 0) continue;
    if (install(end_signals[k], sighdl_end) != 0) return -1;
    end_trapped[k] = true;
  }
  return 0;
}

int32_t sighdl_retrap() {
  for (const int sig : {SIGXCPU, SIGUSR1, SIGUSR2})
    if (install(sig) != 0) return -1;
  for (int k = 0; k < 2; ++k)
    if (end_trapped[k] && install(end_signals[k], sighdl_end) != 0) return -1;
  return 0;
}

int32_t sighdl_hold_stops() {
  if (holding) return 0;
  static bool child_release_set = false;
  if (!child_release_set) {
    if (pthread_atfork(nullptr, nullptr, release_in_child) != 0) return -1;
    child_release_set = true;
  }
  sigset_t now;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &now) != 0) return -1;
  sigemptyset(&held);
  for (const int sig : stop_signals)
    if (sigismember(&now, sig) == 0) sigaddset(&held, sig);
  if (pthread_sigmask(SIG_BLOCK, &held, nullptr) != 0) return -1;
  holding = true;
  return 0;
}

int32_t sighdl_release_stops() {
  if (!holding) return 0;
  holding = false;
  return pthread_sigmask(SIG_UNBLOCK, &held, nullptr) == 0 ? 0 : -1;
}

}  // extern "C"
