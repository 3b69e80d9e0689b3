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

/// Where run_signalled sends a signal: to the command's own process (the launcher, or vork run
/// alone), to every process under it that starts no other (the ranks; the command itself when
/// it starts none), to one of those, or to every process of the command (the launcher, its
/// helpers and the ranks: a batch system's signal to the whole job).
enum class signal_target { command, every_rank, one_rank, every_process };

/// A signal to send once the standard output holds `lines` lines with `text` in them (lines 0:
/// right after the signal before it).
struct signal_when {
  std::string text;
  int lines;
  int sig;
  signal_target to;
};

/// Runs `cmd` through /bin/sh in `dir` as run_command does, SIGINT, SIGTERM and SIGHUP at their
/// default actions (as in a terminal's foreground job; `cmd` may change that), and sends the
/// signals of `when` in turn, each once the output has come to its lines. A command that has
/// not ended 120 s after its start is killed, with its processes, and fails the test; so does
/// a process that a signal was sent to and is still there 5 s after the command ended (a rank
/// left running), which is killed.
run_result run_signalled(const std::string& cmd, const std::string& dir,
                         const std::vector<signal_when>& when);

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
