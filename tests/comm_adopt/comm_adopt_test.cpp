// Adoption and release while MPI is not running, in child programs with the default fatal
// handler: each stops with its message and a failure status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run.hpp"

using vork::test::run_command;

TEST(CommAdopt, StopsWhenMpiIsNotRunning) {
  struct row {
    const char* mode;
    const char* message;
  };
  const std::vector<row> rows = {
      {"before-init", "MPI must be initialized before comm_init_test"},
      {"after-finalize", "MPI is finalized before comm_init_test"},
      {"free-after-finalize", "MPI is not active during comm_free_test"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.mode);
    const auto result = run_command(std::string(VORK_CHILD_DIR) + "/adopt_child " + r.mode);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string(" *** ERROR: ") + r.message + " ***\n");
    EXPECT_EQ(result.out.find("returned"), std::string::npos) << result.out;
  }
  // The release case did adopt first.
  const auto freed = run_command(std::string(VORK_CHILD_DIR) + "/adopt_child free-after-finalize");
  EXPECT_EQ(freed.out, "adopted 1\n");
}
