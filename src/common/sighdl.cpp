#include "common/sighdl.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {
volatile sig_atomic_t timeout_flags = 0;
volatile sig_atomic_t usr_flags = 0;
// The first SIGINT, SIGTERM or SIGHUP received, or 0; atomic, as the handler may run on any
// thread while the main one ends the process.
std::atomic<int> end_signal{0};
// Set once the process's exit has made its last check: an interrupt ends it at once.
std::atomic<int> exiting{0};
static_assert(std::atomic<int>::is_always_lock_free);
constexpr int end_count = 3;
constexpr int end_signals[end_count] = {SIGINT, SIGTERM, SIGHUP};
bool end_trapped[end_count] = {false, false, false};
// Ignored when first looked at (nohup, a script's background job): put back where a library's
// start-up took it (UCX takes SIGHUP as its debug signal).
bool end_ignored[end_count] = {false, false, false};
// Seconds the run has, after an interrupt, to come to the time loop's check and end the job
// from there; then the process ends on its own.
constexpr int end_grace = 2;
constexpr int stop_signals[3] = {SIGXCPU, SIGUSR1, SIGUSR2};
sigset_t held;                // the stop signals sighdl_hold_stops blocked
bool holding = false;         // between sighdl_hold_stops and sighdl_release_stops
sigset_t held_hangup;         // SIGHUP, where sighdl_hold_hangup blocked it
bool holding_hangup = false;  // between sighdl_hold_hangup and sighdl_release_hangup

// A program a forked child execs keeps its signal mask: it must not inherit a hold.
void release_in_child() {
  if (holding) pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
  if (holding_hangup) pthread_sigmask(SIG_UNBLOCK, &held_hangup, nullptr);
}

int release_in_child_once() {
  static bool set = false;
  if (!set) {
    if (pthread_atfork(nullptr, nullptr, release_in_child) != 0) return -1;
    set = true;
  }
  return 0;
}

// Blocks those of `sigs` not blocked already, in the calling thread, recorded in `set`; a
// second hold before the release does nothing.
template <std::size_t n>
int hold(const int (&sigs)[n], sigset_t& set, bool& on) {
  if (on) return 0;
  if (release_in_child_once() != 0) return -1;
  sigset_t now;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &now) != 0) return -1;
  sigemptyset(&set);
  for (const int sig : sigs)
    if (sigismember(&now, sig) == 0) sigaddset(&set, sig);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return -1;
  on = true;
  return 0;
}

int release(const sigset_t& set, bool& on) {
  if (!on) return 0;
  on = false;
  return pthread_sigmask(SIG_UNBLOCK, &set, nullptr) == 0 ? 0 : -1;
}

// Files an interrupt's end removes, each with the line it then writes to standard error. Kept
// in fixed buffers: the handler may only unlink and write.
constexpr int temporary_slots = 4;
struct temporary_t {
  std::atomic<int> used{0};
  char path[4096];
  char note[4096];
};
temporary_t temporaries[temporary_slots];

void remove_temporaries() {
  for (temporary_t& t : temporaries) {
    if (t.used.exchange(0) == 0) continue;
    ::unlink(t.path);
    [[maybe_unused]] const ssize_t n = ::write(2, t.note, std::strlen(t.note));
  }
}

// Ends the process with the status of an interrupt by `sig`, its temporaries removed.
[[noreturn]] void end_now(int sig) {
  remove_temporaries();
  _exit(128 + sig);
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
      if (end_signal.load() != 0) end_now(end_signal.load());  // an interrupt's time is up
      timeout_flags = timeout_flags | 2;
      break;
    case SIGXCPU:
      timeout_flags = timeout_flags | 1;
      break;
    case SIGUSR1:
      usr_flags = usr_flags | 1;
      break;
    case SIGUSR2:
      usr_flags = usr_flags | 2;
      break;
    default:
      break;
  }
}

int32_t sighdl_timeout() { return static_cast<int32_t>(timeout_flags); }
int32_t sighdl_usr() { return static_cast<int32_t>(usr_flags); }

int32_t sighdl_set_timeout(const int32_t* sec) {
  if (end_signal.load() != 0) return 0;  // the timer counts an interrupt's time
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
  int first = 0;
  if (!end_signal.compare_exchange_strong(first, sig)) end_now(first);  // a second one: at once
  // The exit's last check has been made: nothing would see the flag any more.
  if (exiting.load() != 0) end_now(sig);
  struct itimerval itv {};
  itv.it_value.tv_sec = end_grace;
  if (install(SIGALRM) != 0 || setitimer(ITIMER_REAL, &itv, nullptr) != 0) end_now(sig);
}

int32_t sighdl_end_signal() { return static_cast<int32_t>(end_signal.load()); }

int32_t sighdl_exiting() {
  exiting.store(1);
  return sighdl_end_signal();
}

int32_t sighdl_trap_end() {
  for (int k = 0; k < end_count; ++k) {
    if (end_trapped[k] || end_ignored[k]) continue;
    struct sigaction now {};
    if (sigaction(end_signals[k], nullptr, &now) != 0) return -1;
    if (now.sa_handler == SIG_IGN && (now.sa_flags & SA_SIGINFO) == 0) end_ignored[k] = true;
    if (now.sa_handler != SIG_DFL || (now.sa_flags & SA_SIGINFO) != 0) continue;
    if (install(end_signals[k], sighdl_end) != 0) return -1;
    end_trapped[k] = true;
  }
  return 0;
}

int32_t sighdl_retrap() {
  for (const int sig : {SIGXCPU, SIGUSR1, SIGUSR2})
    if (install(sig) != 0) return -1;
  for (int k = 0; k < end_count; ++k) {
    if (end_trapped[k] && install(end_signals[k], sighdl_end) != 0) return -1;
    if (end_ignored[k] && install(end_signals[k], SIG_IGN) != 0) return -1;
  }
  return 0;
}

int32_t sighdl_remove_at_end(const char* path, const char* note) {
  if (std::strlen(path) >= sizeof temporaries[0].path) return -1;
  for (int32_t k = 0; k < temporary_slots; ++k) {
    temporary_t& t = temporaries[k];
    if (t.used.load() != 0) continue;
    std::strcpy(t.path, path);
    std::snprintf(t.note, sizeof t.note, "%s", note);
    t.used.store(1);
    return k;
  }
  return -1;
}

void sighdl_keep(int32_t slot) {
  if (slot >= 0 && slot < temporary_slots) temporaries[slot].used.store(0);
}

void sighdl_remove_temporaries() { remove_temporaries(); }

int32_t sighdl_hold_stops() { return hold(stop_signals, held, holding); }

int32_t sighdl_release_stops() { return release(held, holding); }

int32_t sighdl_hold_hangup() {
  if (!end_trapped[2]) return 0;
  const int hangup[1] = {SIGHUP};
  return hold(hangup, held_hangup, holding_hangup);
}

int32_t sighdl_release_hangup() { return release(held_hangup, holding_hangup); }

}  // extern "C"
