#pragma once
// Test hook for the process-wide json_no_defaults switch, which the framework never resets:
// sets it for the life of the guard and restores the previous value afterwards.
#include "common/json_utils.hpp"

namespace vork::test {

class no_defaults_guard {
public:
  explicit no_defaults_guard(bool value) : saved_(json_no_defaults) { json_no_defaults = value; }
  no_defaults_guard(const no_defaults_guard&) = delete;
  no_defaults_guard& operator=(const no_defaults_guard&) = delete;
  ~no_defaults_guard() { json_no_defaults = saved_; }

private:
  bool saved_;
};

}  // namespace vork::test
