/*
 * Reads settings from the process environment, treating an unset variable and an empty one alike
 * as absent. The typed readers build on env_get: absence passes through as nullopt, while text
 * that is present but unreadable goes to vork_error with the variable's name and text.
 */
#include "common/env.hpp"

#include <cstdlib>

#include "common/utils.hpp"
#include "common/utils_error.hpp"

namespace vork {

std::optional<std::string> env_get(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

bool read_int_free(std::string_view text, int32_t& out) {
  size_t p = 0;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  bool neg = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) neg = text[p++] == '-';
  size_t start = p;
  int64_t v = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    v = v * 10 + (text[p++] - '0');
    // Tested after each digit, so v stays far inside 64 bits however long the text is. 2147483648
    // passes here because "-2147483648" is valid; the test after the sign refuses it when
    // positive.
    if (v > 2147483648LL) return false;
  }
  if (p == start) return false;
  if (p < text.size() && text[p] != ' ' && text[p] != '\t' && text[p] != ',' && text[p] != '/')
    return false;
  if (neg) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  out = static_cast<int32_t>(v);
  return true;
}

std::optional<int32_t> env_get_int(const char* name) {
  auto v = env_get(name);
  if (!v) return std::nullopt;
  int32_t x = 0;
  if (!read_int_free(*v, x))
    vork_error("Environment variable " + std::string(name) + " is not an integer: " + *v);
  return x;
}

std::optional<double> env_get_real(const char* name) {
  auto v = env_get(name);
  if (!v) return std::nullopt;
  double x = 0.0;
  if (!read_real_free(*v, x))
    vork_error("Environment variable " + std::string(name) + " is not a real: " + *v);
  return x;
}

}  // namespace vork
