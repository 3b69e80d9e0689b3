#include "common/signal.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/sighdl.hpp"
#include "support/child.hpp"
#include "support/fatal.hpp"

using namespace vork;

TEST(Signal, HandlerSetsBitsAndIgnoresOthers) {
  ASSERT_EQ(sighdl_trap_usr(), 0);
  ASSERT_EQ(sighdl_trap_cpulimit(), 0);
  EXPECT_EQ(sighdl_usr(), 0);
  sighdl(SIGINT);  // not ours
  EXPECT_EQ(sighdl_usr(), 0);
  EXPECT_EQ(sighdl_timeout(), 0);
  EXPECT_FALSE(signal_usr(1));
  raise(SIGUSR2);
  EXPECT_EQ(sighdl_usr(), 2);
  EXPECT_TRUE(signal_usr(1));
  EXPECT_TRUE(signal_usr(2));
  ASSERT_EQ(sighdl_trap_usr(), 0);  // re-trapping clears
  raise(SIGUSR1);
  EXPECT_EQ(sighdl_usr(), 1);
  EXPECT_TRUE(signal_usr(1));
  EXPECT_FALSE(signal_usr(2));
  EXPECT_FATAL(signal_usr(3), "Invalid usr signal");
  raise(SIGXCPU);
  EXPECT_EQ(sighdl_timeout(), 1);
  EXPECT_TRUE(signal_timeout());
  ASSERT_EQ(sighdl_trap_cpulimit(), 0);
  EXPECT_FALSE(signal_timeout());
  sighdl_trap_usr();
}

TEST(Signal, TimerFiresOnceAfterWholeSeconds) {
  signal_set_timeout(1);
  EXPECT_FALSE(signal_timeout());
  for (int i = 0; i < 300 && !signal_timeout(); ++i) usleep(10000);
  EXPECT_EQ(sighdl_timeout() & 2, 2);
  int32_t zero = 0;
  EXPECT_EQ(sighdl_set_timeout(&zero), 0);  // disarms and clears the bit
  EXPECT_EQ(sighdl_timeout() & 2, 0);
  int32_t neg = -1;
  EXPECT_EQ(sighdl_set_timeout(&neg), -1);
  EXPECT_FATAL(signal_set_timeout(-1), "sighdl failed to set SIGALRM");
}

// SIGINT, SIGTERM and SIGHUP, where they would end the process, are recorded for the time
// loop, which ends the job with status 128 + the signal's number; a process that does not come
// to it ends itself with that status 2 s later (a job limit armed then does not put that off),
// and at once on a second such signal, with the first one's status, or on one after the exit's
// last check. Each such end removes the files given it and writes their lines. One the process
// was started to ignore stays ignored.
TEST(Signal, InterruptsEndTheProcessWithAStatusOfTheirOwn) {
  const std::string temporary =
      ::testing::TempDir() + "vork_signal_temporary_" + std::to_string(getpid());
  const struct {
    const char* what;
    int sig, second;
    bool ignored;
    int status;
    bool exiting = false;    // after the exit's last check
    bool temporary = false;  // a file to remove at the end
  } rows[] = {
      {"SIGINT, no check after it", SIGINT, 0, false, 130},
      {"SIGTERM, no check after it", SIGTERM, 0, false, 143},
      {"SIGHUP, no check after it", SIGHUP, 0, false, 129},
      {"SIGTERM, then SIGINT", SIGTERM, SIGINT, false, 143},
      {"SIGHUP, then SIGTERM", SIGHUP, SIGTERM, false, 129},
      {"SIGINT ignored from the start", SIGINT, 0, true, 0},
      {"SIGHUP ignored from the start", SIGHUP, 0, true, 0},
      {"SIGINT after the exit's last check", SIGINT, 0, false, 130, true},
      {"SIGHUP after the exit's last check", SIGHUP, 0, false, 129, true},
      {"SIGTERM, a file to remove", SIGTERM, 0, false, 143, false, true},
      {"SIGINT twice, a file to remove", SIGINT, SIGINT, false, 130, false, true},
      {"SIGHUP after the exit's last check, a file to remove", SIGHUP, 0, false, 129, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.temporary) {
      std::FILE* f = std::fopen(temporary.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
    const auto r = test::run_in_child([&row, &temporary] {
      struct sigaction start {};
      start.sa_handler = SIG_DFL;
      for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &start, nullptr);
      start.sa_handler = SIG_IGN;
      if (row.ignored) sigaction(row.sig, &start, nullptr);
      if (sighdl_trap_end() != 0) std::_Exit(3);
      if (row.temporary && sighdl_remove_at_end(temporary.c_str(), "Nothing was written\n") < 0)
        std::_Exit(3);
      if (row.exiting) {
        if (sighdl_exiting() != 0) std::_Exit(4);
        raise(row.sig);
        std::_Exit(7);
      }
      raise(row.sig);
      if (signal_end() != (row.ignored ? 0 : row.sig)) std::_Exit(4);
      if (row.ignored) std::_Exit(0);
      int32_t limit = 100;
      sighdl_set_timeout(&limit);
      if (row.second != 0) {
        raise(row.second);
        std::_Exit(5);
      }
      for (int i = 0; i < 100; ++i) usleep(100000);
      std::_Exit(6);
    });
    EXPECT_EQ(r.status, row.status) << r.err;
    if (row.temporary) {
      EXPECT_FALSE(std::filesystem::exists(temporary));
      EXPECT_NE(r.err.find("Nothing was written\n"), std::string::npos) << r.err;
      std::filesystem::remove(temporary);
    }
  }
}

// The stop signals held (as across MPI's start-up) wait for the release and then reach the
// handler in place by then; a signal the starter of the process blocked stays blocked; a
// program started (forked, then exec'd) meanwhile does not inherit the hold; a second hold is
// the first one.
TEST(Signal, HeldStopSignalsWaitForTheRelease) {
  const struct {
    const char* what;
    bool blocked_at_start;  // SIGUSR2 blocked by the process's starter
    bool fork_while_held;
    bool hold_twice;
  } rows[] = {
      {"held, then released", false, false, false},
      {"held twice, released once", false, false, true},
      {"SIGUSR2 blocked from the start stays blocked", true, false, false},
      {"a process forked while they are held", false, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto r = test::run_in_child([&row] {
      sigset_t start;
      sigemptyset(&start);
      if (row.blocked_at_start) sigaddset(&start, SIGUSR2);
      sigprocmask(SIG_SETMASK, &start, nullptr);
      if (sighdl_trap_usr() != 0 || sighdl_hold_stops() != 0) std::_Exit(3);
      if (row.hold_twice && sighdl_hold_stops() != 0) std::_Exit(3);
      raise(SIGUSR1);
      raise(SIGUSR2);
      if (sighdl_usr() != 0) std::_Exit(4);  // both wait
      if (row.fork_while_held) {
        const pid_t pid = fork();
        if (pid == 0) {
          sigset_t now;
          sigprocmask(SIG_BLOCK, nullptr, &now);
          std::_Exit(sigismember(&now, SIGUSR1) || sigismember(&now, SIGXCPU) ? 1 : 0);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) std::_Exit(5);
      }
      if (sighdl_release_stops() != 0) std::_Exit(3);
      if (sighdl_usr() != (row.blocked_at_start ? 1 : 3)) std::_Exit(6);
      sigset_t now;
      sigprocmask(SIG_BLOCK, nullptr, &now);
      if (sigismember(&now, SIGUSR2) != (row.blocked_at_start ? 1 : 0)) std::_Exit(7);
      if (sigismember(&now, SIGUSR1) || sigismember(&now, SIGXCPU)) std::_Exit(7);
      std::_Exit(sighdl_release_stops());  // nothing more to release
    });
    EXPECT_EQ(r.status, 0) << r.err;
  }
}
