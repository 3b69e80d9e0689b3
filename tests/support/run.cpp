/*
 * Runs shell commands for tests, either in one blocking call or with signals timed by their
 * output. Both ways first fit an mpiexec rank count to the usable cores, and both collect standard
 * error in a temporary file that is read after the command ends and then removed. The signalled
 * way reads standard output through a pipe, line by line, and finds its targets through the parent
 * links in /proc. Broken limits and unsent signals are added as test failures without stopping, so
 * the caller still gets a result.
 */
#include "support/run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
  // Each -n count after the launcher is one segment: "mpiexec -n 1 a : -n 3 b" gives two segments
  // and a total of 4.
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
  // An unset variable gives 0, which turns the check off.
  const int reserved = reserved_text != nullptr ? std::atoi(reserved_text) : 0;
  if (reserved > 0 && total > reserved)
    ADD_FAILURE() << "A launch of " << total << " ranks, but this test's ctest entry reserves "
                  << reserved << " processors (tests/CMakeLists.txt): " << cmd;
  if (segments.size() != 1) return cmd;
  // The match holds iterators into cmd, so the digits alone are replaced: on 4 cores "mpiexec -n 8
  // x" becomes "mpiexec -n 4 x".
  const std::ssub_match& n = segments[0][1];
  return std::string(cmd.cbegin(), n.first) + std::to_string(fitting_ranks(total)) +
         std::string(n.second, cmd.cend());
}
}  // namespace

int fitting_ranks(int wanted, int step) {
  const int cores = usable_cores();
  if (wanted <= cores || oversubscribe_asked()) return wanted;
  // Integer division rounds down to a multiple of step: 7 cores with step 2 give 6. With 3 cores
  // and step 4 it gives 0, and the maximum raises that to 4.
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
  // The parentheses make the redirections cover the whole command, as in "a; b", and not just its
  // last part.
  std::string full = (dir.empty() ? std::string() : "cd '" + dir + "' && ") + "(" + cmd + ") >" +
                     out_tmpl + " 2>" + err_tmpl + " </dev/null";
  int st = std::system(full.c_str());
  run_result r;
  // A shell that was itself ended by a signal has no exit code and reports -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = slurp(out_tmpl);
  r.err = slurp(err_tmpl);
  unlink(out_tmpl);
  unlink(err_tmpl);
  return r;
}

namespace {
// The processes under `root` that start no other (`root` itself when it starts none), from the
// parents /proc records; with `all`, every process under it and `root` itself.
std::vector<pid_t> leaves_under(pid_t root, bool all = false) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = slurp(e.path().string() + "/stat");
    // The command name stands in parentheses and may hold spaces or a parenthesis itself, so the
    // fields are read after the last one: "42 (a) b) S 7" gives state S and parent 7.
    const size_t close = stat.rfind(')');
    // A process that ended since the directory was listed leaves no text here and is skipped.
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    if (rest >> state >> parent) children.emplace(parent, std::stoi(name));
  }
  std::vector<pid_t> leaves, open{root};
  while (!open.empty()) {
    const pid_t p = open.back();
    open.pop_back();
    const auto [from, to] = children.equal_range(p);
    if (from == to || all) leaves.push_back(p);
    for (auto it = from; it != to; ++it) open.push_back(it->second);
  }
  std::sort(leaves.begin(), leaves.end());
  return leaves;
}
}  // namespace

run_result run_signalled(const std::string& command, const std::string& dir,
                         const std::vector<signal_when>& when) {
  const std::string cmd = fit_launches(command);
  char err_tmpl[] = "/tmp/vork_run_err_XXXXXX";
  const int fe = mkstemp(err_tmpl);
  int out[2];
  run_result r;
  if (fe < 0 || pipe(out) != 0) {
    ADD_FAILURE() << "no pipe or file for " << cmd;
    return r;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // Its own process group, so that the time limit ends every process of the command.
    setpgid(0, 0);
    // Ignored signals and the blocked mask survive exec, so both are reset here, before the shell
    // starts.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGINT, &dfl, nullptr);
    sigaction(SIGTERM, &dfl, nullptr);
    sigaction(SIGHUP, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(fe, 2);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    // Reached when exec fails; _exit keeps the child from flushing stdio buffers copied from the
    // parent.
    _exit(127);
  }
  // Set in the parent as well as in the child, so the group exists whichever of them runs first.
  setpgid(pid, pid);
  // While the parent held this write end, the read below could not see the end of the output.
  close(out[1]);
  close(fe);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::vector<pid_t> signalled;  // every process a signal was sent to
  size_t next = 0;               // the signal to send next
  int seen = 0;                  // its lines seen so far
  std::string line;
  char buf[4096];
  bool killed = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      kill(-pid, SIGKILL);
      killed = true;
      break;
    }
    struct pollfd p {};
    p.fd = out[0];
    p.events = POLLIN;
    // Waits at most a second at a time, then goes back to check the deadline.
    if (poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0) continue;
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      r.out += buf[i];
      if (buf[i] != '\n') {
        line += buf[i];
        continue;
      }
      if (next < when.size() && line.find(when[next].text) != std::string::npos &&
          ++seen == when[next].lines) {
        // This one, and those that follow it at once (lines 0).
        do {
          const signal_when& w = when[next];
          std::vector<pid_t> to{pid};
          if (w.to != signal_target::command) {
            to = leaves_under(pid, w.to == signal_target::every_process);
            // The list is sorted and holds at least the root, so this keeps the process with the
            // highest id.
            if (w.to == signal_target::one_rank) to.erase(to.begin(), to.end() - 1);
          }
          for (const pid_t t : to) kill(t, w.sig);
          signalled.insert(signalled.end(), to.begin(), to.end());
          ++next;
        } while (next < when.size() && when[next].lines == 0);
        seen = 0;
      }
      line.clear();
    }
  }
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (killed) ADD_FAILURE() << "still running after 120 s, killed: " << cmd;
  // No process the signals reached is left (a rank of a launcher that has ended; a process
  // that has ended but is not yet reaped counts as gone).
  const auto gone_by = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The five seconds are shared by all the signalled processes, not granted to each.
  for (const pid_t t : signalled) {
    const auto running = [t] {
      const std::string stat = slurp("/proc/" + std::to_string(t) + "/stat");
      const size_t close = stat.rfind(')');
      // The state letter is two characters after the parenthesis; Z marks a process that has ended
      // but is not reaped.
      return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    while (running() && std::chrono::steady_clock::now() < gone_by) usleep(10000);
    // The command itself was reaped above, so its number is left out here.
    if (t != pid && running()) {
      ADD_FAILURE() << "process " << t
                    << " still running 5 s after the command ended, killed: " << cmd;
      kill(t, SIGKILL);
    }
  }
  if (next < when.size())
    ADD_FAILURE() << "signal " << next << " of " << when.size() << " never sent: " << cmd;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = slurp(err_tmpl);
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
