#include "common/signal.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "common/sighdl.hpp"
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
