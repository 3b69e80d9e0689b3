/*
 * Lets a test observe process-wide output and settings and puts them back afterwards. Descriptors
 * 1 and 2 are swapped for temporary files, environment variables are changed with their old values
 * remembered, and vork_log is pointed at a file in its own folder. log_capture uses scoped_env to
 * hand the path to the log, and read_file to get the text back. Each guard undoes its change in
 * its destructor.
 */
#include "support/log_capture.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/log.hpp"
#include "common/utils_error.hpp"

namespace vork::test {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {
std::string drain(int fd) {
  std::string s;
  // The descriptor shares its file offset with the one that was written through, so it stands at
  // the end of the output and has to be rewound before reading.
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}
}  // namespace

stdio_capture::stdio_capture() {
  // Text still buffered from before the capture must go to the old destination, or it would turn
  // up in the captured files.
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd = 1; fd <= 2; ++fd) {
    char tmpl[] = "/tmp/vork_stdio_XXXXXX";
    files_[fd - 1] = mkstemp(tmpl);
    // Unlinking at once leaves the file reachable through its descriptor only, so nothing stays in
    // /tmp even if the test aborts.
    unlink(tmpl);
    saved_[fd - 1] = dup(fd);
    dup2(files_[fd - 1], fd);
  }
}

stdio_capture::~stdio_capture() { finish(); }

stdio_capture::result stdio_capture::finish() {
  result r;
  // A second call, such as the destructor's after an explicit finish(), finds -1 here and returns
  // empty strings.
  if (saved_[0] < 0) return r;
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd = 1; fd <= 2; ++fd) {
    dup2(saved_[fd - 1], fd);
    close(saved_[fd - 1]);
    saved_[fd - 1] = -1;
    (fd == 1 ? r.out : r.err) = drain(files_[fd - 1]);
    close(files_[fd - 1]);
    files_[fd - 1] = -1;
  }
  return r;
}

scoped_env& scoped_env::set(const char* name, std::optional<std::string> value) {
  const char* old = std::getenv(name);
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
  return *this;
}

scoped_env& scoped_env::clear_log_variables() {
  for (const char* name :
       {"VORK_LOG_FILE", "VORK_LOG_LEVEL", "VORK_LOG_TAB_SIZE", "VORK_DEPRECATION_ERROR"})
    set(name, std::nullopt);
  return *this;
}

scoped_env::~scoped_env() {
  // Undone newest first: if a name was set twice, the second entry holds the first new value, and
  // the oldest entry must be applied last to bring back the original.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
}

log_capture::log_capture() {
  char tmpl[] = "/tmp/vork_log_XXXXXX";
  if (mkdtemp(tmpl) == nullptr)
    throw std::runtime_error("log_capture: cannot make a temporary folder");
  dir_ = tmpl;
  path_ = dir_ + "/log.txt";
  // The variable is needed only while init() runs; env restores it when the constructor ends.
  scoped_env env;
  env.set("VORK_LOG_FILE", path_);
  vork_log.init();
}

log_capture::~log_capture() {
  if (!freed_) {
    try {
      vork_log.free();
    } catch (const fatal_error&) {
    }
  }
  std::remove(path_.c_str());
  rmdir(dir_.c_str());
}

std::string log_capture::finish() {
  // Set before free(), so that the destructor does not free the log a second time if this call
  // throws.
  freed_ = true;
  vork_log.free();
  return text();
}

std::string log_capture::text() const { return read_file(path_); }

bool log_capture::file_exists() const { return access(path_.c_str(), F_OK) == 0; }

}  // namespace vork::test
