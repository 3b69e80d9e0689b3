/*
 * Creates a uniquely named folder in the constructor, deletes it with its contents in the
 * destructor, and hands rank 0's path to the other ranks by broadcast.
 */
#include "support/scratch_dir.hpp"

#include <mpi.h>
#include <stdlib.h>

#include <stdexcept>
#include <system_error>
#include <vector>

#include "comm/comm.hpp"

namespace vork::test {

scratch_dir::scratch_dir(const std::string& tag) {
  const std::string tmpl =
      (std::filesystem::temp_directory_path() / ("vork_" + tag + "_XXXXXX")).string();
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr)
    throw std::runtime_error("scratch_dir: cannot make a folder like " + tmpl);
  dir_ = name.data();
}

scratch_dir::~scratch_dir() {
  // With an error code, a failed removal is dropped instead of thrown out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string shared_scratch_name(const scratch_dir* dir) {
  std::string name = dir != nullptr ? dir->path().string() : std::string();
  // The length goes first, so that the other ranks can size their strings before the characters
  // arrive.
  int32_t len = static_cast<int32_t>(name.size());
  MPI_Bcast(&len, 1, MPI_INT32_T, 0, vork_comm);
  name.resize(static_cast<size_t>(len));
  MPI_Bcast(name.data(), len, MPI_CHAR, 0, vork_comm);
  return name;
}

}  // namespace vork::test
