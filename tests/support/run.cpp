#include "support/run.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace vork::test {

namespace {
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The launch's rank count checked against the reservation, and fitted to the cores.
std::string fit_launches(const std::string& cmd) {
  static const std::regex launch(R"(mpiexec\S*)"), count(R"(\s-n\s+([0-9]+))");
  std::smatch at;
  if (!std::regex_search(cmd, at, launch)) return cmd;
  const auto rest = at[0].second;
  std::vector<std::smatch> segments;
  int total = 0;
  for (std::sregex_iterator m(rest, cmd.cend(), count), end; m != end; ++m) {
    segments.push_back(*m);
    total += std::stoi((*m)[1].str());
  }
  const char* reserved_text = std::getenv("VORK_TEST_PROCESSORS");
  const int reserved = reserved_text != nullptr ? std::atoi(reserved_text) : 0;
  if (reserved > 0 && total > reserved)
    ADD_FAILURE() << "A launch of " << total << " ranks, but this test's ctest entry reserves "
                  << reserved << " processors (tests/CMakeLists.txt): " << cmd;
  if (segments.size() != 1) return cmd;
  const std::ssub_match& n = segments[0][1];
  return std::string(cmd.cbegin(), n.first) + std::to_string(fitting_ranks(total)) +
         std::string(n.second, cmd.cend());
}
}  // namespace

int fitting_ranks(int wanted, int step) {
  const int cores = usable_cores();
  if (wanted <= cores || oversubscribe_asked()) return wanted;
  const int take = std::max(step, cores / step * step);
  static std::mutex lock;
  static std::set<int> told;
  const std::lock_guard<std::mutex> hold(lock);
  if (told.insert(wanted).second)
    std::printf("Runs of %d ranks are launched on %d, for the %d cores this test may use: ranks "
                "that share a core busy-wait for each other (VORK_OVERSUBSCRIBE=1 launches all "
                "%d)\n",
                wanted, take, cores, wanted);
  return take;
}

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

bool oversubscribe_asked() {
  const char* v = std::getenv("VORK_OVERSUBSCRIBE");
  return v != nullptr && std::string(v) == "1";
}

run_result run_command(const std::string& command, const std::string& dir) {
  const std::string cmd = fit_launches(command);
  char out_tmpl[] = "/tmp/vork_run_out_XXXXXX";
  char err_tmpl[] = "/tmp/vork_run_err_XXXXXX";
  int fo = mkstemp(out_tmpl);
  int fe = mkstemp(err_tmpl);
  close(fo);
  close(fe);
  std::string full = (dir.empty() ? std::string() : "cd '" + dir + "' && ") + "(" + cmd + ") >" +
                     out_tmpl + " 2>" + err_tmpl + " </dev/null";
  int st = std::system(full.c_str());
  run_result r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = slurp(out_tmpl);
  r.err = slurp(err_tmpl);
  unlink(out_tmpl);
  unlink(err_tmpl);
  return r;
}

bool has_lines_in_order(const std::string& out, const std::vector<std::string>& lines) {
  std::istringstream in(out);
  std::size_t next = 0;
  for (std::string line; next < lines.size() && std::getline(in, line);)
    if (line == lines[next]) ++next;
  return next == lines.size();
}

}  // namespace vork::test
