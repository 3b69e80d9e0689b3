#include "common/names.hpp"

#include "common/utils_error.hpp"

namespace vork {

std::string name_store(std::string_view s) {
  return std::string(trim_trailing(s.substr(0, NAME_LEN)));
}

bool name_equal(std::string_view a, std::string_view b) {
  return trim_trailing(a) == trim_trailing(b);
}

}  // namespace vork
