#include "common/env.hpp"

#include <cmath>
#include <cstdlib>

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

bool read_real_free(std::string_view text, double& out) {
  size_t p = 0;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  // Copy the number's characters only, so strtod never reads words after it.
  std::string num;
  size_t q = p;
  if (q < text.size() && (text[q] == '+' || text[q] == '-')) num += text[q++];
  size_t mant = 0;
  while (q < text.size() && text[q] >= '0' && text[q] <= '9') num += text[q++], ++mant;
  if (q < text.size() && text[q] == '.') {
    num += text[q++];
    while (q < text.size() && text[q] >= '0' && text[q] <= '9') num += text[q++], ++mant;
  }
  if (mant == 0) return false;
  if (q < text.size() && (text[q] == 'e' || text[q] == 'E' || text[q] == 'd' || text[q] == 'D')) {
    num += 'e';
    ++q;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) num += text[q++];
    size_t ed = 0;
    while (q < text.size() && text[q] >= '0' && text[q] <= '9') num += text[q++], ++ed;
    if (ed == 0) return false;
  }
  if (q < text.size() && text[q] != ' ' && text[q] != '\t' && text[q] != ',' && text[q] != '/')
    return false;
  const double v = std::strtod(num.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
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
