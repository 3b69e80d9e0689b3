#pragma once
// Capturing what the log writes: standard output and error of this process, the environment
// the log reads at init, and a log sent to a temporary file.
#include <optional>
#include <string>
#include <vector>

namespace vork::test {

/// Redirects file descriptors 1 and 2 to temporary files until finish() (or destruction).
class stdio_capture {
 public:
  struct result {
    std::string out;
    std::string err;
  };
  stdio_capture();
  stdio_capture(const stdio_capture&) = delete;
  stdio_capture& operator=(const stdio_capture&) = delete;
  ~stdio_capture();
  /// Flushes, restores both descriptors and returns what was written meanwhile.
  result finish();

 private:
  int saved_[2] = {-1, -1};
  int files_[2] = {-1, -1};
};

/// Sets (or with no value unsets) environment variables, restoring them at destruction.
class scoped_env {
 public:
  scoped_env() = default;
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;
  ~scoped_env();
  scoped_env& set(const char* name, std::optional<std::string> value);
  /// Unsets every variable the log reads, as in a plain run.
  scoped_env& clear_log_variables();

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

/// Starts vork_log writing to a file in a fresh temporary folder (rank 0 only opens it).
/// text() reads what has been written so far; the folder is removed at destruction.
class log_capture {
 public:
  log_capture();
  log_capture(const log_capture&) = delete;
  log_capture& operator=(const log_capture&) = delete;
  ~log_capture();
  /// Frees vork_log and returns the whole log text.
  std::string finish();
  std::string text() const;
  bool file_exists() const;
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
  bool freed_ = false;
};

/// Content of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace vork::test
