/*
 * Runs a helper program in fresh processes to see how MPI start-up and shutdown respond to the
 * environment, because MPI cannot be started again in one process once it is finalised. One shared
 * helper builds the shell command and hands back the merged output and exit status, which the
 * tests compare with exact text. The integer reader needs no process of its own and is called
 * directly.
 */
#include "comm/comm.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/env.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {
// Runs the comm child with an environment prefix; returns its standard output and status.
std::string run_child(const std::string& env, const std::string& mode, int& status) {
  // Both variables are removed first, so settings of the calling shell cannot leak in; `env` then
  // sets only what the row asks for.
  std::string cmd = "env -u VORK_COMM_ID -u VORK_MPI_THREAD_LEVEL " + env + " " +
                    std::string(VORK_CHILD_DIR) + "/comm_child " + mode + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  status = WEXITSTATUS(pclose(p));
  return out;
}
}  // namespace

TEST(Comm, FinalisesOnlyWhatItStarted) {
  int st = 0;
  EXPECT_EQ(run_child("", "own", st), "level 0 size 1\nfinalized 1\n");
  EXPECT_EQ(st, 0);
  EXPECT_EQ(run_child("", "outside", st), "level 0 size 1\nfinalized 0\n");
  EXPECT_EQ(st, 0);
}

TEST(Comm, ThreadLevelKeywords) {
  struct row {
    std::string value, out;
    int status;
  };
  // The inner single quotes are for the shell and keep the blanks in the value. All-lower and
  // all-upper spellings pass, mixed case stops with status 1.
  const std::vector<row> rows = {
      {"single", "level 0 size 1\nfinalized 1\n", 0},
      {"'   funneled'", "level 1 size 1\nfinalized 1\n", 0},
      {"SERIALIZED", "level 2 size 1\nfinalized 1\n", 0},
      {"'multiple  '", "level 3 size 1\nfinalized 1\n", 0},
      {"Funneled", " *** ERROR: Unknown VORK_MPI_THREAD_LEVEL: Funneled ***\n", 1},
  };
  for (const auto& r : rows) {
    int st = 0;
    EXPECT_EQ(run_child("VORK_MPI_THREAD_LEVEL=" + r.value, "own", st), r.out) << r.value;
    EXPECT_EQ(st, r.status) << r.value;
  }
}

TEST(Comm, ColourMustBeAnInteger) {
  int st = 0;
  EXPECT_EQ(run_child("VORK_COMM_ID=abc", "own", st),
            " *** ERROR: Environment variable VORK_COMM_ID is not an integer: abc ***\n");
  EXPECT_EQ(st, 1);
}

TEST(Env, FreeFormIntegerRead) {
  struct row {
    std::string text;
    bool ok;
    int32_t v;
  };
  // Reading ends at a blank or comma, so "4,5" gives 4, while 2147483648 is one past the int32_t
  // maximum and is refused.
  const std::vector<row> rows = {{"7", true, 7},      {"  -3", true, -3}, {"+12 rest", true, 12},
                                 {"4,5", true, 4},    {"abc", false, 0},  {"", false, 0},
                                 {"3.5", false, 0},   {"-", false, 0},    {"2147483648", false, 0},
                                 {"-2147483648", true, -2147483647 - 1}};
  for (const auto& r : rows) {
    int32_t v = 0;
    EXPECT_EQ(read_int_free(r.text, v), r.ok) << r.text;
    if (r.ok) EXPECT_EQ(v, r.v) << r.text;
  }
}
