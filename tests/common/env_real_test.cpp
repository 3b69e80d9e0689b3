/*
 * Feeds texts to env_get_real through an environment variable: unset and empty give no value,
 * while blanks around the number, a d exponent and a trailing comma are taken.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/env.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

TEST(EnvReal, FreeFormValuesAndErrors) {
  struct row {
    std::optional<std::string> value;
    std::optional<double> want;
  };
  const std::vector<row> rows = {
      {std::nullopt, std::nullopt}, {"", std::nullopt},  {"1e-6", 1e-6},
      {" 2.5d0 ", 2.5},             {"3", 3.0},          {".5,", 0.5},
  };
  for (const auto& r : rows) {
    vork::test::scoped_env env;
    env.set("VORK_TEST_REAL", r.value);
    EXPECT_EQ(env_get_real("VORK_TEST_REAL"), r.want) << r.value.value_or("(unset)");
  }
  vork::test::scoped_env env;
  // The exponent letter has no digits after it, so the whole text is refused.
  env.set("VORK_TEST_REAL", "1e");
  EXPECT_FATAL(env_get_real("VORK_TEST_REAL"), "Environment variable VORK_TEST_REAL is not a real: 1e");
}
