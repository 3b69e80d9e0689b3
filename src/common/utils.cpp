#include "common/utils.hpp"

#include "common/utils_error.hpp"

namespace vork {

int32_t filename_suffix_pos(std::string_view fname) {
  const std::string_view t = trim_trailing(fname);
  const size_t p = t.rfind('.');
  return p == std::string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

std::string filename_suffix(std::string_view fname) {
  const std::string_view t = trim_trailing(fname);
  const int32_t p = filename_suffix_pos(t);
  return std::string(trim_trailing(t.substr(static_cast<size_t>(p))));
}

}  // namespace vork
