#pragma once
// The files a run writes until its first step has passed: the set-up's held files, the
// outputs of the start, and what the first step itself writes. A stop in that span (any stop:
// a blow-up check, a diverged solve, a value that is not a number, a failed write) undoes
// them, so that a case that cannot take its first step leaves the folder as it found it. The
// writers note each file before they write it under its own name; outside the span a note
// costs one test of a flag.
//
// A restart's span also holds what its clean-up removes (the later files of the run before):
// a removed file, and the bytes of a file it replaces, wait under a hidden name until the
// first step has passed, so a stop puts the folder back as it was. A hidden name has the form
// of a staged write's temporary name: one a kill leaves goes at the next start, which is
// where the removal would have taken it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vork {

class start_files_t {
 public:
  /// From now on every file written is noted, until `close`. `restart`: the span of a
  /// restart, kept by rank 0 alone (the clean-up is rank 0's); a file there before that it
  /// replaces waits under its hidden name and is put back by a stop. Local.
  void open(bool restart = false);
  /// The span is over (the first step has passed, or the run ends or is released without
  /// one): the notes are forgotten, the hidden files of a restart go, and nothing more is
  /// noted. Local.
  void close();
  bool noting() const { return noting_; }
  /// Before a write creates `name` or replaces it as a whole; on every rank that takes part
  /// in the write. Only a name's first note counts. A restart keeps the bytes before under a
  /// second name of the file, which a write that replaces it by a rename leaves as they were.
  void note_replaced(const std::string& name);
  /// Before a write appends to `name`: `kept` is its length before the write, nullopt when
  /// the write creates it. On the rank that writes. Only a name's first note counts.
  void note_appended(const std::string& name, std::optional<std::uintmax_t> kept);
  /// Removes `name`, in a restart's span under its hidden name until `close` (a stop puts it
  /// back); returns whether it went. Outside a span a plain removal.
  bool remove(const std::string& name);
  /// What a stop in the span does, on each rank that stops: every noted file goes (newest
  /// note first), but one appended to, which is cut back to its length before the span, and
  /// one of a restart that waits under its hidden name, which is put back. Returns how many
  /// files it noted; rank 0 logs that count. Nothing outside the span, nor in a process other
  /// than the one that opened it (a forked child). Local.
  int undo();

 private:
  enum class undo_t { remove, cut_back, put_back, leave };
  struct noted_t {
    std::string name;
    undo_t undo = undo_t::remove;
    std::uintmax_t kept = 0;  // cut_back: the length to cut back to
    std::string hidden;       // put_back: the bytes before the span, under this name
  };
  bool noted(const std::string& name) const;
  void note(noted_t n);
  bool noting_ = false;
  bool restart_ = false;
  long owner_ = 0;  // the process that opened the span
  std::vector<noted_t> noted_;
};

extern start_files_t vork_start_files;

/// The hidden name under which a restart keeps the bytes of `name` until its first step has
/// passed: the temporary-file form of the same directory, ".<name>.removed.tmp".
std::string start_files_hidden_name(const std::string& name);

}  // namespace vork
