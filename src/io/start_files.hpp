#pragma once
// The files a fresh run writes until its first step has passed: the set-up's held files, the
// outputs of the start, and what the first step itself writes. A stop in that span (any stop:
// a blow-up check, a diverged solve, a value that is not a number, a failed write) undoes
// them, so that a case that cannot take its first step leaves the folder as it found it. The
// writers note each file before they write it under its own name; outside the span a note
// costs one test of a flag.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vork {

class start_files_t {
 public:
  /// From now on every file written is noted, until `close`. Local.
  void open();
  /// The span is over (the first step has passed, or the run ends or is released without
  /// one): the notes are forgotten and nothing more is noted. Local.
  void close();
  bool noting() const { return noting_; }
  /// Before a write creates `name` or replaces it as a whole; on every rank that takes part
  /// in the write. Only a name's first note counts.
  void note_replaced(const std::string& name);
  /// Before a write appends to `name`: `kept` is its length before the write, nullopt when
  /// the write creates it. On the rank that writes. Only a name's first note counts.
  void note_appended(const std::string& name, std::optional<std::uintmax_t> kept);
  /// What a stop in the span does, on each rank that stops: every noted file goes (newest
  /// note first), but one appended to, which is cut back to its length before the span.
  /// Returns how many files it noted; rank 0 logs that count. Nothing outside the span, nor in
  /// a process other than the one that opened it (a forked child). Local.
  int undo();

 private:
  struct noted_t {
    std::string name;
    std::optional<std::uintmax_t> kept;  // set: cut back to this length; else removed
  };
  void note(const std::string& name, std::optional<std::uintmax_t> kept);
  bool noting_ = false;
  long owner_ = 0;  // the process that opened the span
  std::vector<noted_t> noted_;
};

extern start_files_t vork_start_files;

}  // namespace vork
