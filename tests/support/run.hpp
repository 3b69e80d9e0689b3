#pragma once
// Runs a shell command and captures its standard output, standard error and exit status.
#include <string>

namespace vork::test {

struct run_result {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs `cmd` through /bin/sh in `dir` (the current directory when empty).
run_result run_command(const std::string& cmd, const std::string& dir = "");

}  // namespace vork::test
