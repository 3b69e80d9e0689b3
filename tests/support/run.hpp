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
/// A launch in it (`mpiexec -n N`) takes fitting_ranks(N) ranks; a launch of several segments
/// (`mpiexec -n 1 a : -n 1 b`) is left as it is, the test fits it. A launch of more ranks in
/// all than the test's ctest entry reserves (VORK_TEST_PROCESSORS) fails the test.
run_result run_command(const std::string& cmd, const std::string& dir = "");

/// The cores this process may run on (its affinity mask, which taskset sets; at least 1).
int usable_cores();
/// Whether VORK_OVERSUBSCRIBE=1 asks for runs of more ranks than cores all the same.
bool oversubscribe_asked();
/// The ranks to launch a run of `wanted` ranks on: `wanted`, or, where this process has fewer
/// cores and VORK_OVERSUBSCRIBE=1 does not ask for them all the same, the most multiple of
/// `step` that fits them (at least `step`), said once per count: ranks that share a core
/// busy-wait for each other and run tens of times slower.
int fitting_ranks(int wanted, int step = 1);

/// Whether `lines` are whole lines of `out` in this order. Other lines may come between them:
/// the output of a several-rank run mixes the ranks' lines in no fixed order, so only one
/// rank's own lines keep theirs.
bool has_lines_in_order(const std::string& out, const std::vector<std::string>& lines);

}  // namespace vork::test
