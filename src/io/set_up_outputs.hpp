#pragma once
// Files that parts of a case write as they are set up (the wall models' sampling heights, the
// particles' first snapshot, the Brinkman fields). While a case is being set up they are held
// and go out together once the set-up has passed, when the simulation starts, so that a set-up
// that stops leaves no file behind. Outside a case set-up (a part set up on its own) they are
// written at once.
#include <functional>
#include <string>
#include <vector>

namespace vork {

class set_up_outputs_t {
 public:
  /// From now on writes are held (the case set-up starts).
  void hold();
  /// Writes `write` now, or, while held, once the set-up has passed. A write under a `key`
  /// already held replaces the earlier one (a shared file is written once, with what it holds
  /// then). The write must be collective alike on every rank.
  void write(const std::string& key, std::function<void()> write);
  /// Forgets the held write of `key` (its owner is released before the set-up passed).
  void drop(const std::string& key);
  /// Runs every held write in the order they were first held, then writes at once again.
  /// Collective.
  void release();
  /// Forgets every held write and file named, and writes at once again (a case released
  /// without a run).
  void clear();
  bool holding() const { return holding_; }

  /// A file a held write will write, named as its writer opens it (in the output directory
  /// when `in_output_directory`), with the setting `key` that names it: the case set-up
  /// takes it among its outputs' files, so that no output writes over it. Nothing unless
  /// held.
  struct named_file_t {
    std::string name;
    std::string key;
    bool in_output_directory = false;
  };
  void name_file(const std::string& name, const std::string& key, bool in_output_directory);
  const std::vector<named_file_t>& named_files() const { return named_; }

 private:
  struct held_t {
    std::string key;
    std::function<void()> write;
  };
  bool holding_ = false;
  std::vector<held_t> held_;
  std::vector<named_file_t> named_;
};

extern set_up_outputs_t vork_set_up_outputs;

}  // namespace vork
