#include "common/jobctrl.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "comm/comm.hpp"
#include "common/log.hpp"
#include "common/sighdl.hpp"
#include "common/signal.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {
// Clears every flag so each test starts from a quiet state on all ranks.
void reset_flags() {
  sighdl_trap_usr();
  sighdl_trap_cpulimit();
  int32_t zero = 0;
  sighdl_set_timeout(&zero);
}
}  // namespace

TEST(JobCtrl, RankZerosSignalDecidesForAll) {
  jobctrl_init();
  vork_log.init();
  reset_flags();
  EXPECT_FALSE(jobctrl_time_limit());

  // A user signal that reaches only rank 1 is ignored.
  if (pe_rank == 1) raise(SIGUSR1);
  EXPECT_FALSE(jobctrl_time_limit());
  reset_flags();

  // SIGUSR2 on rank 0 stops every rank; only rank 0 prints the line.
  if (pe_rank == 0) raise(SIGUSR2);
  test::stdio_capture cap;
  bool stop = jobctrl_time_limit();
  auto out = cap.finish();
  EXPECT_TRUE(stop);
  EXPECT_EQ(out.out, pe_rank == 0 ? "! stop at job limit >>>\n" : "");
  // Flags stay set: every later call answers true.
  test::stdio_capture cap2;
  EXPECT_TRUE(jobctrl_time_limit());
  cap2.finish();
  reset_flags();
  vork_log.free();
}

TEST(JobCtrl, TimeLimits) {
  jobctrl_init();
  reset_flags();
  // Zero, negative and blank limits arm nothing.
  jobctrl_set_time_limit_sec(0);
  jobctrl_set_time_limit_sec(-5);
  jobctrl_set_time_limit_str("");
  jobctrl_set_time_limit_str("0");
  EXPECT_FALSE(jobctrl_time_limit());
  EXPECT_FATAL(jobctrl_set_time_limit_str("1-24:00:00"), "Error parsing duration: Invalid hours value");
  // Limits beyond the range of whole seconds in 4 bytes arm the longest timer: no stop now.
  for (const char* far : {"30000-00:00:00", "1e12", "1e300"}) {
    jobctrl_set_time_limit_str(far);
    EXPECT_FALSE(signal_timeout()) << far;
    reset_flags();
  }
  // The job clock runs already, so a limit of one second leaves less than one whole second:
  // the run must stop at the next check rather than arm a timer that never fires.
  ASSERT_GT(jobctrl_jobtime(), 0.0);
  jobctrl_set_time_limit_sec(1);
  EXPECT_TRUE(signal_timeout());
  vork_log.init();
  test::stdio_capture cap;
  EXPECT_TRUE(jobctrl_time_limit());
  cap.finish();
  vork_log.free();
  reset_flags();
}
