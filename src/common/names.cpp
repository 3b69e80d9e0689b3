/*
 * Cuts, trims, pads and compares names on views of the caller's text.
 */
#include "common/names.hpp"

#include <algorithm>

#include "common/utils_error.hpp"

namespace vork {

std::string name_store(std::string_view s) {
  return std::string(trim_trailing(s.substr(0, NAME_LEN)));
}

// Neither side is cut, so a name with text past NAME_LEN differs from its stored form.
bool name_equal(std::string_view a, std::string_view b) {
  return trim_trailing(a) == trim_trailing(b);
}

std::string fixed_length(std::string_view s, std::size_t n) {
  std::string out(s.substr(0, std::min(s.size(), n)));
  out.resize(n, ' ');
  return out;
}

}  // namespace vork
