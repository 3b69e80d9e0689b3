#include "support/run.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vork::test {

namespace {
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

run_result run_command(const std::string& cmd, const std::string& dir) {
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
