#include "common/utils_error.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vork {

namespace {

fatal_handler_t& handler_slot() {
  static fatal_handler_t h;
  return h;
}

std::vector<std::string>& context_stack() {
  static std::vector<std::string> s;
  return s;
}

std::vector<std::function<void()>>& prelude_stack() {
  static std::vector<std::function<void()>> s;
  return s;
}

// Calls the live preludes, innermost first; a stop reported while they run (a prelude that
// stops) goes straight to its report.
void run_preludes() {
  static bool running = false;
  if (running) return;
  struct guard {
    guard() { running = true; }
    ~guard() { running = false; }  // also when a test handler throws out of a prelude
  } g;
  auto& s = prelude_stack();
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    if (*it) (*it)();
  }
}

}  // namespace

fatal_prelude_t::fatal_prelude_t(std::function<void()> note) {
  prelude_stack().push_back(std::move(note));
}
fatal_prelude_t::~fatal_prelude_t() { prelude_stack().pop_back(); }

fatal_context_t::fatal_context_t(std::string where) { context_stack().push_back(std::move(where)); }
fatal_context_t::~fatal_context_t() { context_stack().pop_back(); }

std::string fatal_context() { return context_stack().empty() ? std::string() : context_stack().back(); }

// Writes `text` to standard error in one go, flushes both channels, then hands over.
void fatal(const std::string& message, const std::string& body) {
  run_preludes();
  // A report without text of its own (a rank ending as another reports) writes nothing.
  std::string text;
  if (!body.empty())
    for (const auto& where : context_stack()) text += " *** In " + where + " ***\n";
  text += body;
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  if (auto& h = handler_slot(); h) {
    h(message, text);
  }
  std::_Exit(1);
}

fatal_handler_t set_fatal_handler(fatal_handler_t h) {
  fatal_handler_t old = std::move(handler_slot());
  handler_slot() = std::move(h);
  return old;
}

void throwing_fatal_handler(const std::string& message, const std::string& text) {
  throw fatal_error(message, text);
}

std::string_view trim_trailing(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void vork_error(std::string_view msg) {
  std::string m(trim_trailing(msg));
  fatal(m, " *** ERROR: " + m + " ***\n");
}

void vork_error_code(std::optional<int> code) {
  std::string text = " *** ERROR ***";
  if (code) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%12d", *code);
    text += buf;
  }
  text += "\n";
  fatal(text.substr(1, text.size() - 2), text);
}

void vork_warning(std::string_view msg) {
  std::string line = " *** WARNING: " + std::string(trim_trailing(msg)) + " ***\n";
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

void vork_type_error(std::string_view base_type, std::string_view type_name,
                     const std::vector<std::string>& valid_types) {
  std::string text = " *** ERROR WHEN SELECTING TYPE ***\n";
  text += " Type " + std::string(type_name) + " does not exist for " + std::string(base_type) + "\n";
  text += " Valid types are:\n";
  for (const auto& t : valid_types) text += "     " + t + "\n";
  fatal(text, text);
}

void vork_type_registration_error(std::string_view base_type, std::string_view type_name,
                                  bool builtin) {
  std::string text = " *** ERROR WHEN REGISTERING TYPE ***\n";
  text += " Type name " + std::string(type_name) + " conflicts with and already existing " +
          std::string(base_type) + " type\n";
  text += builtin ? " Please rename your custom type.\n"
                  : " The already existing type is also custom. Make all custom type names unique!\n";
  fatal(text, text);
}

std::string with_reason(std::string_view msg, int err) {
  std::string m(msg);
  if (err != 0) m.append(": ").append(std::strerror(err));
  return m;
}

}  // namespace vork
