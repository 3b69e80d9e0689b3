#include "support/scratch_dir.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>
#include <vector>

namespace vork::test {

scratch_dir::scratch_dir(const std::string& tag) {
  const std::string tmpl =
      (std::filesystem::temp_directory_path() / ("vork_" + tag + "_XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr)
    throw std::runtime_error("scratch_dir: cannot make a folder like " + tmpl);
  dir_ = name.data();
}

scratch_dir::~scratch_dir() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace vork::test
