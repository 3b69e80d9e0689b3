#include "support/child.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "common/utils_error.hpp"

namespace {
// Set in a forked child. The copy of a test process that runs MPI's threads cannot be
// leak-checked: the parent's threads are not in it ("Running thread ... was not suspended.
// False leaks are possible."), and the check's report would join the child's own output.
bool forked_child = false;
}  // namespace

// LeakSanitizer asks this at exit (sanitizer builds): no check in a forked child.
extern "C" int __lsan_is_turned_off() { return forked_child ? 1 : 0; }

namespace vork::test {

namespace {
std::string drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  close(fd);
  return s;
}
}  // namespace

child_result run_in_child(const std::function<void()>& body) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    forked_child = true;
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    vork::set_fatal_handler({});
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
  }
  close(out[1]);
  close(err[1]);
  child_result r;
  // Outputs are small; read stdout then stderr.
  r.out = drain(out[0]);
  r.err = drain(err[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace vork::test
