#pragma once
// Last-resort reports: fatal errors, warnings and type-selection errors.
// None of these depends on the log; the fatal ones never return. In a job of several ranks
// the fatal ones end every rank together with status 1, the report written once (fatal).
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vork {

/// Thrown by the test fatal handler; carries the message and the full text written.
class fatal_error : public std::runtime_error {
public:
  fatal_error(std::string message, std::string text)
      : std::runtime_error(message), message_(std::move(message)), text_(std::move(text)) {}
  /// The message as the caller passed it, trailing blanks removed (for type errors: the text).
  const std::string& message() const { return message_; }
  /// Every line written to the error channel, each ending in '\n'.
  const std::string& text() const { return text_; }

private:
  std::string message_;
  std::string text_;
};

/// Called after a fatal report has been written and flushed; tests throw from it, a tool may
/// clean up and return, and the process then ends as without a handler.
/// Arguments: the trimmed message (or the whole text for type errors) and the full text.
using fatal_handler_t = std::function<void(const std::string& message, const std::string& text)>;

/// Installs `h` as the process's fatal handler; an empty function restores the default,
/// which ends the process with status 1. Returns the previous handler.
fatal_handler_t set_fatal_handler(fatal_handler_t h);

/// The handler tests install: throws `fatal_error`.
void throwing_fatal_handler(const std::string& message, const std::string& text);

/// Writes `text` to standard error as it stands, flushes, then calls the fatal handler with
/// `message` and `text`: for reports that compose their own lines. Without a handler the
/// process ends with status 1: alone at once; in a job of several ranks, when every rank
/// stops within a few seconds (a stop all ranks took, or agreed), the lowest rank with text
/// writes it and all end together; otherwise the stopping rank writes it and aborts the job.
[[noreturn]] void fatal(const std::string& message, const std::string& text);
/// " *** ERROR: <msg trimmed> ***" on standard error, then the fatal handler.
[[noreturn]] void vork_error(std::string_view msg);
/// " *** ERROR ***" followed by the code in a field of 12 when given, then the fatal handler.
[[noreturn]] void vork_error_code(std::optional<int> code = std::nullopt);
/// " *** WARNING: <msg trimmed> ***" on standard output; returns.
void vork_warning(std::string_view msg);
/// The type-selection report with the list of valid names, then the fatal handler. With
/// `key`, the case-file key that holds the name follows the base type in parentheses
/// ("Type pnpx does not exist for fluid scheme base (case.fluid.scheme)").
[[noreturn]] void vork_type_error(std::string_view base_type, std::string_view type_name,
                                  const std::vector<std::string>& valid_types,
                                  std::string_view key = {});
/// The report of a user type registered under a name already taken, then the fatal handler.
[[noreturn]] void vork_type_registration_error(std::string_view base_type,
                                               std::string_view type_name, bool builtin);

/// While alive, every fatal report starts with the line " *** In <where> ***", so that a
/// message of a shared reader (a getter, a registry) says whose setting it was. Nested contexts
/// are listed outermost first. The message handed to the handler is unchanged.
class fatal_context_t {
public:
  explicit fatal_context_t(std::string where);
  fatal_context_t(const fatal_context_t&) = delete;
  fatal_context_t& operator=(const fatal_context_t&) = delete;
  ~fatal_context_t();
};

/// While alive, a fatal report first calls `note` (once: a stop inside `note` does not call it
/// again), so that a stop during a set-up still shows what the set-up found wrong so far.
/// Nested preludes are called innermost first.
class fatal_prelude_t {
public:
  explicit fatal_prelude_t(std::function<void()> note);
  fatal_prelude_t(const fatal_prelude_t&) = delete;
  fatal_prelude_t& operator=(const fatal_prelude_t&) = delete;
  ~fatal_prelude_t();
};

/// The innermost live fatal context ("" when none): for warnings that name their owner too.
std::string fatal_context();

/// `msg` followed by ": " and the system's text for `err` (strerror), or `msg` alone when
/// `err` is 0: the one form of a failed system call's reason on the line that reports it.
std::string with_reason(std::string_view msg, int err);

/// Removes trailing blanks (spaces) from `s`.
std::string_view trim_trailing(std::string_view s);

}  // namespace vork
