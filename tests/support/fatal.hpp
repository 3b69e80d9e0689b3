#pragma once
// Checks that a statement stops through vork_error (or a kin) with an exact message.
#include <gtest/gtest.h>

#include <string>

#include "common/utils_error.hpp"

// The trimmed message as passed to vork_error.
#define EXPECT_FATAL(stmt, expected_message)                                       \
  do {                                                                             \
    bool vork_thrown_ = false;                                                     \
    try {                                                                          \
      stmt;                                                                        \
    } catch (const ::vork::fatal_error& e) {                                       \
      vork_thrown_ = true;                                                         \
      EXPECT_EQ(e.message(), std::string(expected_message));                       \
    }                                                                              \
    EXPECT_TRUE(vork_thrown_) << "expected a fatal error: " << (expected_message); \
  } while (0)

// The full text written to standard error.
#define EXPECT_FATAL_TEXT(stmt, expected_text)                                  \
  do {                                                                          \
    bool vork_thrown_ = false;                                                  \
    try {                                                                       \
      stmt;                                                                     \
    } catch (const ::vork::fatal_error& e) {                                    \
      vork_thrown_ = true;                                                      \
      EXPECT_EQ(e.text(), std::string(expected_text));                          \
    }                                                                           \
    EXPECT_TRUE(vork_thrown_) << "expected a fatal error";                      \
  } while (0)
