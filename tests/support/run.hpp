#pragma once
// Runs a shell command and captures its standard output, standard error and exit status.
#include <string>
#include <vector>

namespace vork::test {

struct run_result {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs `cmd` through /bin/sh in `dir` (the current directory when empty).
run_result run_command(const std::string& cmd, const std::string& dir = "");

/// Whether `lines` are whole lines of `out` in this order. Other lines may come between them:
/// the output of a several-rank run mixes the ranks' lines in no fixed order, so only one
/// rank's own lines keep theirs.
bool has_lines_in_order(const std::string& out, const std::vector<std::string>& lines);

}  // namespace vork::test
