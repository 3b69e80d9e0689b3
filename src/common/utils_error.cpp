#include "common/utils_error.hpp"

#include <mpi.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/fatal_comm.hpp"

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

namespace {

// The communicator on which the ranks of a job find out whether they stop together; null
// outside a job of several ranks.
MPI_Comm& stop_comm() {
  static MPI_Comm c = MPI_COMM_NULL;
  return c;
}

void (*release_at_stop)() = nullptr;
pid_t attached_pid = 0;  // the process that attached the stop communicator

// How long a stopping rank waits for the others to stop too before it ends the job alone.
constexpr std::chrono::milliseconds stop_grace{4000};

void write_report(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// Ends the process with status 1. Alone, at once (a job of one rank first leaves MPI). In a
// job of several ranks, a rank that ended on its own would make the launcher kill the others
// (signal 9, the job's status 9), so the ranks first find out whether they all stop: when
// every rank arrives within the grace, the lowest rank with a report writes it (the others
// stay silent), then all leave MPI together and end with status 1. A rank that waits in vain
// (the others go on, or wait in a collective for it) writes its report and aborts the job,
// whose status is then 1 too.
[[noreturn]] void end_process(const std::string& text, bool written) {
  int up = 0, down = 0;
  MPI_Initialized(&up);
  if (up) MPI_Finalized(&down);
  MPI_Comm comm = stop_comm();
  int size = 1;
  if (up && !down && comm != MPI_COMM_NULL) MPI_Comm_size(comm, &size);
  if (size <= 1) {
    if (!written) write_report(text);
    // A job of one rank leaves MPI as the ranks of a larger job do, so that the launcher sees
    // an ordinary end. Only a process alone in MPI_COMM_WORLD that attached the stop
    // communicator does: without it (before it is attached, after it is released), or on a
    // communicator of one rank split from a larger world (a program that hands the framework
    // part of its job), the other ranks would never join the finalize, and a process forked
    // from it (a test's child) must not touch the MPI of its parent.
    int world = 0;
    if (up && !down && comm != MPI_COMM_NULL && ::getpid() == attached_pid)
      MPI_Comm_size(MPI_COMM_WORLD, &world);
    if (world == 1) {
      if (release_at_stop != nullptr) release_at_stop();
      MPI_Finalize();
    }
    std::_Exit(1);
  }
  MPI_Request all_stop = MPI_REQUEST_NULL;
  int arrived = 0;
  if (MPI_Ibarrier(comm, &all_stop) == MPI_SUCCESS) {
    const auto until = std::chrono::steady_clock::now() + stop_grace;
    while (MPI_Test(&all_stop, &arrived, MPI_STATUS_IGNORE) == MPI_SUCCESS && !arrived &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!arrived) {
    if (!written) write_report(text);
    // The launcher forwards the report from a pipe: give it the time to, before it kills.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    MPI_Abort(MPI_COMM_WORLD, 1);
    std::_Exit(1);
  }
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  int first = text.empty() ? size : rank;
  MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT, MPI_MIN, comm);
  if (rank == first && !written) write_report(text);
  MPI_Barrier(comm);  // the report is out before any rank ends
  if (release_at_stop != nullptr) release_at_stop();
  MPI_Finalize();
  std::_Exit(1);
}

}  // namespace

void fatal_comm_attach(MPI_Comm world, void (*release)()) {
  fatal_comm_release();
  if (world != MPI_COMM_NULL) MPI_Comm_dup(world, &stop_comm());
  release_at_stop = release;
  attached_pid = ::getpid();
}

void fatal_comm_release() {
  if (stop_comm() == MPI_COMM_NULL) return;
  int down = 0;
  MPI_Finalized(&down);
  if (!down) MPI_Comm_free(&stop_comm());
  stop_comm() = MPI_COMM_NULL;
  release_at_stop = nullptr;
}

// Composes the report; with a handler (tests, tools that clean up) writes it at once and hands
// over, else leaves the writing to the end of the process.
void fatal(const std::string& message, const std::string& body) {
  run_preludes();
  // A report without text of its own (a rank ending as another reports) writes nothing.
  std::string text;
  if (!body.empty())
    for (const auto& where : context_stack()) text += " *** In " + where + " ***\n";
  text += body;
  std::fflush(stdout);
  bool written = false;
  if (auto& h = handler_slot(); h) {
    write_report(text);
    written = true;
    h(message, text);
  }
  end_process(text, written);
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
                     const std::vector<std::string>& valid_types, std::string_view key) {
  std::string text = " *** ERROR WHEN SELECTING TYPE ***\n";
  // A blank word is quoted, so that the reader sees it.
  const bool blanks = trim_trailing(type_name).empty();
  const std::string shown = blanks ? "\"" + std::string(type_name) + "\"" : std::string(type_name);
  text += " Type " + shown + " does not exist for " + std::string(base_type);
  if (!key.empty()) text += " (" + std::string(key) + ")";
  text += "\n";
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
