#pragma once
// The one log of the process. Every rank calls the same operations; only rank 0 of vork_comm
// writes. Sections indent their content and announce themselves with a dashed header that is
// printed lazily, with the first message of the section that passes the level threshold.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vork {

inline constexpr int32_t LOG_LEVEL_ALWAYS = 0;  // job information, per-step status line
inline constexpr int32_t LOG_LEVEL_NORMAL = 1;  // default message level and threshold
inline constexpr int32_t LOG_LEVEL_VERBOSE = 2;
inline constexpr int32_t LOG_LEVEL_DEPRECATION = 5;  // deprecation notices and their summary
inline constexpr int32_t LOG_LEVEL_DEBUG = 10;
inline constexpr int32_t LOG_LINE_LENGTH = 79;  // width callers compose a line in

class log_t {
 public:
  log_t() = default;
  log_t(const log_t&) = delete;
  log_t& operator=(const log_t&) = delete;
  ~log_t();

  /// On rank 0: one more open block, indentation one tab step deeper.
  void open_block();
  /// On rank 0: one block less ("Log is unbalanced" when none is open); on every rank the
  /// pending section header is discarded.
  void close_block();
  /// On rank 0: indentation, "*** ERROR: ", the text and "  ***" on standard error; returns.
  void error(std::string_view msg);
  /// Closes the innermost section.
  void end_section();
  /// Logs `msg` at `lvl`, then closes the innermost section.
  void end_section(std::string_view msg, int32_t lvl = LOG_LEVEL_NORMAL);
  /// On rank 0: the start banner with the version and the build line.
  void banner(std::string_view version, std::string_view build);
  /// One line: indentation and the text without trailing blanks, when `lvl` passes.
  void message(std::string_view msg, int32_t lvl = LOG_LEVEL_NORMAL);
  /// One empty line when `lvl` passes.
  void newline(int32_t lvl = LOG_LEVEL_NORMAL);
  /// Sets the log up from VORK_LOG_TAB_SIZE, VORK_LOG_LEVEL and VORK_LOG_FILE.
  void init();
  /// On rank 0: writes the indentation without ending the line.
  void indent();
  /// Checks the balance, logs the deprecation summary, closes a log file, detaches the log.
  void free();
  /// Prints the pending section header (after an empty line) when `lvl` passes.
  void print_section_header(int32_t lvl = LOG_LEVEL_NORMAL);
  /// Reports a deprecated feature once per run; fatal with VORK_DEPRECATION_ERROR=1.
  void deprecation(std::string_view feature, std::string_view removal_version,
                   std::optional<std::string_view> note = std::nullopt);
  /// On rank 0: indentation, "*** WARNING: ", the text and "  ***" on the log channel.
  void warning(std::string_view msg);
  /// Opens a section whose header is printed with its first printed message.
  void section(std::string_view name, int32_t lvl = LOG_LEVEL_NORMAL);

  int32_t indentation() const { return indent_; }
  int32_t depth() const { return depth_; }
  int32_t tab_size() const { return tab_size_; }
  int32_t level() const { return level_; }
  /// The pending header of the innermost section; empty when none is pending.
  const std::string& section_header() const { return section_header_; }
  /// True while the log writes to a file of its own rather than standard output.
  bool to_file() const { return own_file_; }

 private:
  // The one writer of log text: writes `text` to `to` and flushes at once, so nothing is left
  // in a buffer when a fatal error ends the process.
  void emit_(std::FILE* to, std::string_view text) const;
  void close_unit_();

  int32_t indent_ = 0;
  int32_t depth_ = 0;
  int32_t tab_size_ = 0;
  int32_t level_ = 0;
  std::FILE* unit_ = nullptr;  // standard output or the log file; null when detached
  bool own_file_ = false;
  std::string section_header_;
  std::optional<std::vector<std::string>> deprecated_list_;  // rank 0 only
};

extern log_t vork_log;

/// True while the framework version is not later than `removal_version`.
bool log_removal_pending(std::string_view removal_version);

}  // namespace vork

// C-callable forms acting on vork::vork_log; NUL-terminated strings.
extern "C" {
void log_c_section(const char* name);
void log_c_end_section();
void log_c_message(const char* msg);
void log_c_warning(const char* msg);
void log_c_error(const char* msg);
}
