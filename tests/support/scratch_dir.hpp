#pragma once
// A fresh directory of its own under the system's temporary folder, removed with the object.
// Its name holds a tag and a unique suffix: test programs of several build trees, or of one
// suite run in parallel, never write into one another's files.
#include <filesystem>
#include <string>

namespace vork::test {

class scratch_dir {
 public:
  /// Makes <tmp>/vork_<tag>_XXXXXX; throws std::runtime_error when it cannot.
  explicit scratch_dir(const std::string& tag);
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  ~scratch_dir();

  const std::filesystem::path& path() const { return dir_; }
  /// The path of `name` inside the directory.
  std::string operator/(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

/// Rank 0's folder `dir` (null on the other ranks), its name known to every rank of vork_comm.
/// Collective.
std::string shared_scratch_name(const scratch_dir* dir);

}  // namespace vork::test
